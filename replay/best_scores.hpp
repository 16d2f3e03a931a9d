// The player's best games, kept after the program ends: a table of the ten
// best games of each kind (each pace apart, each challenge code apart from
// ordinary games), each entry naming the replay of its run, which is kept
// beside the table so that every score can be watched and checked.
//
// The data folder ($XDG_DATA_HOME/hull-breaker, by default
// ~/.local/share/hull-breaker) holds
//
//   scores.txt        the table, one entry a line under a header line:
//                       hull-breaker scores 1
//                       120 5 2027-01-04T06:44:09Z 109850664 - 2 NAME
//                     (score, passes, date in UTC, pace in nanoseconds,
//                     challenge code or "-", the game's index in its run,
//                     the replay's file name)
//   scores.lock       taken (flock) by the one program writing the table
//   replays/NAME      the replays the entries name
//
// The table is written to a file of its own, flushed to the disk and
// renamed over the old one, while the lock is held, from what is on disk at
// that moment merged with the run's games: two programs that finish at
// once both land, and a reader sees the old table or the new, never a mix.
#pragma once

#include "replay/replay_file.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hb {

inline constexpr int kScoreTableFormatVersion = 1;
inline constexpr std::string_view kScoreTableMagic = "hull-breaker scores";
// Games kept of each kind.
inline constexpr std::size_t kScoreTableSize = 10;

// A kind of game: the ones played at one pace and from one challenge code
// (none for an ordinary game) are compared with each other only.
struct ScoreKind {
  std::int64_t paceNs = 0;
  std::optional<std::uint32_t> challenge;
  friend auto operator<=>(const ScoreKind &, const ScoreKind &) = default;
};

struct ScoreEntry {
  ScoreKind kind;
  int score = 0;
  int passes = 0;
  std::string date;   // UTC, "2027-01-04T06:44:09Z"
  std::string replay; // the replay's file name in replays/
  int game = 1;       // which game of its run, from 1
  friend bool operator==(const ScoreEntry &, const ScoreEntry &) = default;
};

// The data folder from the environment: $XDG_DATA_HOME/hull-breaker when
// that is an absolute path, else $HOME/.local/share/hull-breaker; empty
// when neither is set.
std::string scoresFolder();
// The folder and its replays/ made where they are missing; false, with
// the reason, when they cannot be.
bool prepareScoresFolder(const std::string &folder, std::string &error);

// The name a run's replay is kept under: its start in UTC and the process.
std::string keptReplayName(std::chrono::system_clock::time_point start,
                           long pid);
std::string utcDateTime(std::chrono::system_clock::time_point when);
// A replay name the table may hold: a plain file name, no folder in it.
bool isKeptReplayName(std::string_view name);

// The kind a recorded run's games are of.
ScoreKind kindOfRun(const Replay &replay);
// Every game of the run that came to its end-of-game line, with its score
// and the passes it played.
std::vector<ScoreEntry> gamesOfRun(const Replay &replay,
                                   const std::string &replayName,
                                   const std::string &date);

// Whether `a` stands above `b` in their table: the higher score, and of
// two equal ones the earlier game.
bool ranksAbove(const ScoreEntry &a, const ScoreEntry &b);
// The entries in the order --scores prints them: by kind, then by rank,
// with no more than kScoreTableSize of each kind.
std::vector<ScoreEntry> rankedTables(std::vector<ScoreEntry> entries);

struct ScoreTableParse {
  std::vector<ScoreEntry> entries;
  std::string error; // the file is no table this program can write over
};
// A line that is not an entry is left out; a header of another format is
// an error.
ScoreTableParse parseScoreTable(std::string_view text);
std::string scoreTableText(const std::vector<ScoreEntry> &entries);

// The table as it stands in `folder`: none when there is no file yet.
ScoreTableParse readScoreTable(const std::string &folder);

struct KeptGames {
  std::string error; // one line, when the table could not be written
  // The run's best game that made its table, where it stands in it and
  // how many entries the table has after it.
  std::optional<ScoreEntry> best;
  std::size_t rank = 0, count = 0;
};
// Offers the run's games to the tables, under the lock: the table
// written again when it changed, the run's replay (recorded at
// `recordedAt`) copied into replays/ as `runName` when a game made it and
// it is not there already, and every replay no entry names any more
// removed, the run's own among them when it is in replays/; so is what a
// run that crashed or was killed left there, once it is old.
KeptGames keepGames(const std::string &folder, const std::string &runName,
                    const std::vector<ScoreEntry> &games,
                    const std::string &recordedAt);

// "New best: 120, 1st of your 10 (hull-breaker --scores)".
std::string newBestLine(const KeptGames &kept);
std::string ordinal(std::size_t n);
// What --scores prints: a heading for each kind, then a line per entry.
// With `noteOf`, each entry's line ends with what it says of the entry (a
// board's rank, say).
std::string scoresListing(
    const std::string &folder, const std::vector<ScoreEntry> &entries,
    const std::function<std::string(const ScoreEntry &)> &noteOf = {});

} // namespace hb
