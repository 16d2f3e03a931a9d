/*
 * Turns the command line, and the JSON config file it may name, into one settings value laid over
 * the built-in defaults. The arguments are walked left to right, and the config file is read only
 * after the last of them, so it does not matter where --config stands. The result holds an error,
 * a text to print, or settings. The settings are moved in as the very last step, so a parse that
 * stops early never hands out half-filled ones. The caller looks at the error first, then at
 * whether there are settings.
 */
#include "board/board_options.hpp"

#include "app/version.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace hb::board {

namespace {

// The default address and the order of the state folders are written out by hand here, so a change
// to BoardSettings or to defaultStateFolder has to be repeated in this text.
constexpr const char *kHelp =
    "Usage: hull-breaker-board [OPTION]...\n"
    "HULL BREAKER's score board: takes replays, re-checks each, ranks it.\n"
    "\n"
    "  --db LOCATION     sqlite:PATH or postgresql://... (default: sqlite in\n"
    "                    the state folder)\n"
    "  --listen HOST:PORT  where to listen (default 127.0.0.1:8090; port 0:\n"
    "                    any, the address is printed)\n"
    "  --site DIR        serve the game's web page from DIR too, at /play/\n"
    "  --config FILE     settings (JSON): secret, versions, proxy, origins,\n"
    "                    limits\n"
    "  --recheck         re-check every stored entry with this build, mark\n"
    "                    those that no longer check, print the counts\n"
    "  --help            this help\n"
    "  --version         the version\n"
    "\n"
    "The state folder: $STATE_DIRECTORY, else "
    "$XDG_STATE_HOME/hull-breaker-board,\n"
    "else ~/.local/state/hull-breaker-board.\n";

// Splits at the last colon, because an IPv6 host holds colons of its own: "[::1]:8090" gives the
// host "::1" and the port 8090. The settings are written only once both halves have passed, so a
// refused text leaves them as they were.
bool parseListen(const std::string &text, BoardSettings &s) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  // At most five characters, all digits: std::stol below can then neither throw nor overflow, and
  // a sign or a space is refused. "99999" passes here and is stopped by the range check.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long n = std::stol(port);
  if (n > 65535)
    return false;
  s.listenHost = host;
  s.listenPort = static_cast<std::uint16_t>(n);
  return true;
}

// The config file's settings over the defaults; an error names the file
// and the setting.
std::string readConfig(const std::filesystem::path &path, BoardSettings &s) {
  std::ifstream in(path);
  if (!in)
    return "cannot read the config file '" + path.string() + "'";
  // The false turns exceptions off, so malformed text comes back as a discarded value; this line
  // stands outside the try below.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return "the config file '" + path.string() + "' is not a JSON object";
  try {
    for (const auto &[key, value] : json.items()) {
      if (key == "secret") {
        s.secret = value.get<std::string>();
        if (s.secret->size() < 16)
          return "the config file's secret must be 16 characters or more";
      } else if (key == "versions") {
        // The list replaces the running build's version that parseBoardOptions put there, so a
        // file that sets it must name that version too if it is to stay.
        s.versions = value.get<std::vector<std::string>>();
      } else if (key == "proxy") {
        s.proxy = value.get<std::string>();
      } else if (key == "origins") {
        s.origins = value.get<std::vector<std::string>>();
      } else if (key == "submissions_per_second") {
        s.submissionsPerSecond = value.get<double>();
      } else if (key == "submission_burst") {
        s.submissionBurst = value.get<double>();
      } else if (key == "threads") {
        s.threads = value.get<unsigned>();
      } else if (key == "connection_limit") {
        s.connectionLimit = value.get<unsigned>();
      } else if (key == "connections_per_address") {
        s.perAddressConnections = value.get<unsigned>();
      } else if (key == "connection_timeout_seconds") {
        s.connectionTimeoutSeconds = value.get<unsigned>();
      } else if (key == "checks_in_flight") {
        s.checksInFlight = value.get<unsigned>();
      } else if (key == "check_cpu_milliseconds") {
        s.checkCpuMilliseconds = value.get<unsigned>();
      } else if (key == "game_page") {
        s.gamePage = value.get<std::string>();
      } else {
        // An unknown name is an error, so a misspelt setting cannot pass unnoticed with its
        // default still in force.
        return "the config file '" + path.string() +
               "' has a setting the board does not know: " + key;
      }
    }
  } catch (const nlohmann::json::exception &) {
    // Every get above can land here: "threads": "8" is a string where a number is wanted. Settings
    // read before it stay changed, but the caller drops them all on an error.
    return "the config file '" + path.string() +
           "' has a setting of the wrong kind";
  }
  // Tested after the loop, so the order of the keys does not matter. The burst is a fraction, and
  // 0.5 is refused as well as 0.
  if (s.threads == 0 || s.checksInFlight == 0 || s.submissionBurst < 1)
    return "the config file's threads, checks_in_flight and "
           "submission_burst must be 1 or more";
  return {};
}

} // namespace

std::filesystem::path defaultStateFolder() {
  // A variable that is set but empty counts as not set, here and for the two below.
  if (const char *state = std::getenv("STATE_DIRECTORY"); state && *state) {
    // systemd may name several, separated by colons: the first is ours.
    const std::string_view all(state);
    // Without a colon, find gives npos and substr takes the whole text; "/a:/b" gives "/a".
    return std::filesystem::path(std::string(all.substr(0, all.find(':'))));
  }
  if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "hull-breaker-board";
  const char *home = std::getenv("HOME");
  // With no home folder the path starts at the current directory.
  return std::filesystem::path(home && *home ? home : ".") / ".local" /
         "state" / "hull-breaker-board";
}

ParsedBoardOptions parseBoardOptions(int argc, const char *const *argv) {
  ParsedBoardOptions parsed;
  BoardSettings s;
  s.versions = {kVersion};
  std::optional<std::filesystem::path> config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the current option's value and moves i past it, so that the loop
    // does not read it as an option. On false the error is already set, and the caller only has to
    // return.
    const auto value = [&](std::string &out) {
      if (i + 1 >= argc) {
        parsed.error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    // Help and version end the parse at once: later arguments are not looked at, but an error in
    // an earlier one has already won.
    if (arg == "--help") {
      parsed.text = kHelp;
      return parsed;
    } else if (arg == "--version") {
      parsed.text = std::string("hull-breaker-board ") + kVersion + "\n";
      return parsed;
    } else if (arg == "--db") {
      if (!value(s.db))
        return parsed;
    } else if (arg == "--listen") {
      if (!value(v))
        return parsed;
      if (!parseListen(v, s)) {
        parsed.error = "--listen takes HOST:PORT, not '" + v + "'";
        return parsed;
      }
    } else if (arg == "--site") {
      if (!value(v))
        return parsed;
      s.site = v;
    } else if (arg == "--config") {
      if (!value(v))
        return parsed;
      config = v;
    } else if (arg == "--recheck") {
      s.recheck = true;
    } else {
      parsed.error = "unknown option '" + std::string(arg) +
                     "' (see hull-breaker-board --help)";
      return parsed;
    }
  }
  if (config) {
    parsed.error = readConfig(*config, s);
    if (!parsed.error.empty())
      return parsed;
  }
  s.stateFolder = defaultStateFolder();
  // An empty --db value gets the default too. The program's main creates the state folder only
  // when the location equals this exact text, so both places must build it alike.
  if (s.db.empty())
    s.db = "sqlite:" + (s.stateFolder / "board.sqlite").string();
  parsed.settings = std::move(s);
  return parsed;
}

} // namespace hb::board
