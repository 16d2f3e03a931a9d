// The board's settings: its command line, and the config file's (JSON)
// for what a command line should not carry (the day's secret) or need not
// (limits, the proxy, the versions taken).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hb::board {

struct BoardSettings {
  std::string db; // "sqlite:PATH" or "postgresql://..."
  std::string listenHost = "127.0.0.1";
  std::uint16_t listenPort = 8090;
  std::optional<std::filesystem::path> site;
  bool recheck = false;
  std::filesystem::path stateFolder;

  // From the config file.
  std::optional<std::string> secret; // none: the state folder's
  std::vector<std::string> versions; // the program versions whose replays rank
  std::optional<std::string> proxy;  // the proxy's address, trusted for
                                     // X-Forwarded-For
  std::vector<std::string> origins;  // allowed to post from a browser
  double submissionsPerSecond = 2;   // an address's rate, on the average
  double submissionBurst = 20;       // and how many at once
  unsigned threads = 8;
  unsigned connectionLimit = 1024;
  unsigned perAddressConnections = 64;
  unsigned connectionTimeoutSeconds = 15;
  unsigned checksInFlight = 16;
  unsigned checkCpuMilliseconds = 2000;
  std::string gamePage = "/"; // where "Watch" sends a replay
};

struct ParsedBoardOptions {
  std::optional<BoardSettings> settings;
  std::string text;  // the help or the version, to print
  std::string error; // one line: status 2
};

// The default state folder: $STATE_DIRECTORY (systemd's), else
// $XDG_STATE_HOME/hull-breaker-board, else ~/.local/state/hull-breaker-board.
std::filesystem::path defaultStateFolder();

ParsedBoardOptions parseBoardOptions(int argc, const char *const *argv);

} // namespace hb::board
