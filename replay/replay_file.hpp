// A recorded run as a small text file, one entry a line:
//
//   hull-breaker replay 1          the format and its version
//   program 1.2.0                  the program that recorded it
//   pace 109850664ns               the time between two destroyer steps
//   seed 12:34:56.78               the time of day the program read
//   challenge 3fa2c1               the challenge's code, or "none"
//   312 key x                      what the host handed over, and where
//   8123 pass 1 score 40 screen 5f1d0c2a9b3e4f60 rows 00a1...(50 digits)
//   8890 over score 40 high 40 screen 0123456789abcdef rows 3c00...
//   8901 end normal
//
// A checkpoint may leave out its row digests ("rows ..."), as a replay link
// does.
//
// A run that crashed ends in "end crashed signal N" (the signal it could
// not survive) or "end crashed" (ended from inside a library, by exit()),
// written as it died: a check replays it up to there.
//
// Every entry after the header starts with the console's input point (see
// Host::inputPoint), never a clock time, so a replay is exact however fast
// the machine. The points never go down; the end is the last entry. A
// checkpoint holds a digest of the whole screen and one of each row, so
// that a check that parts from it can say on which row.
#pragma once

#include "platform/platform.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hb {

// The format version new recordings are written in. Version 2: a press
// that comes while the game waits between two destroyer steps is served
// then, at an input point of its own; version 1's runs served it at the
// next step, and are played that way still.
// Version 3: a header line names the run's challenge code (the random
// source's state at seeding), or none.
inline constexpr int kReplayFormatVersion = 3;
inline constexpr int kOldestReplayFormatVersion = 1;
inline constexpr std::string_view kReplayMagic = "hull-breaker replay";
// Files beyond this are not replays; the parser will not read them.
inline constexpr std::size_t kReplayMaxBytes = 16 << 20;

// The screen at a moment a game can be compared at: the end of a pass, and
// the end-of-game line.
struct Checkpoint {
  enum class Kind { passEnd, gameOver };
  Kind kind = Kind::passEnd;
  int pass = 0; // the pass that ended (passEnd)
  int score = 0;
  int highScore = 0; // gameOver
  std::uint64_t screen = 0;
  std::array<std::uint8_t, platform::kRows>
      rows{}; // rowDigests of the same screen
  // A replay link leaves the row digests out (they take half its length):
  // such a checkpoint is compared by its screen digest alone.
  bool rowsKnown = true;
  friend bool operator==(const Checkpoint &, const Checkpoint &) = default;
};

// How the run ended.
struct RunEnd {
  enum class Kind {
    normal,   // the player quit
    breakKey, // *Break*
    closed,   // the terminal went away
    signal,   // ended by a signal (SIGTERM, SIGQUIT)
    error,    // the program met an internal error
    crashed,  // the program crashed (signal: the signal, or 0 for exit())
  };
  Kind kind = Kind::normal;
  int signal = 0; // signal, crashed
  friend bool operator==(const RunEnd &, const RunEnd &) = default;
};

// Input handed over (key, break, closed, terminate), a checkpoint, or the
// end; `line` is where the entry stands in its file (0 when not read from
// one).
struct ReplayEntry {
  std::uint64_t point = 0;
  std::variant<platform::InputEvent, Checkpoint, RunEnd> what;
  int line = 0;
};

struct Replay {
  int formatVersion = kReplayFormatVersion;
  std::string programVersion;
  platform::Duration pace{};
  std::optional<platform::WallTime>
      seed; // none when the run never read the clock
  // The challenge's code the game was seeded with; none in an ordinary
  // game, and in every replay before format 3.
  std::optional<std::uint32_t> challenge;
  std::vector<ReplayEntry> entries;
};

std::string writeReplay(const Replay &replay);
// The pieces writeReplay joins: the header's lines (four before format 3,
// five since), and an entry's line (its point, what it holds, the line
// end).
std::string replayHeader(const std::string &programVersion,
                         platform::Duration pace,
                         const std::optional<platform::WallTime> &seed,
                         const std::optional<std::uint32_t> &challenge,
                         int formatVersion = kReplayFormatVersion);
std::string replayLine(const ReplayEntry &entry);
// The header's seed line without its line end ("seed 12:34:56.78").
std::string replaySeedLine(const std::optional<platform::WallTime> &seed);
// The input points a replay may name go up to this.
inline constexpr std::uint64_t kReplayMaxPoint = 1'000'000'000'000'000;

struct ReplayParse {
  std::optional<Replay> replay;
  std::string error; // "line N: why" when the text is not a good replay
};
ReplayParse parseReplay(std::string_view text);

// A replay read an entry at a time from its text, which must outlive it,
// rather than held whole: what a check or a showing of a long replay file
// needs is then little more than the file's text. The text is checked
// whole when the cursor is made; error() says why it is not a good replay.
class ReplayCursor {
public:
  explicit ReplayCursor(std::string_view text);
  ~ReplayCursor();
  ReplayCursor(const ReplayCursor &) = delete;
  ReplayCursor &operator=(const ReplayCursor &) = delete;

  const std::string &error() const { return error_; }
  // The program, the pace, the seed and the challenge; no entries.
  const Replay &header() const { return header_; }
  // The entry the cursor stands on, or none after the end line.
  const ReplayEntry *peek() const;
  void advance();

private:
  struct State;
  std::unique_ptr<State> state_;
  Replay header_;
  std::string error_;
};

// Whether the event is one a replay records: keys, breaks, and the ends
// that come from outside (the terminal closed, a signal).
bool isRecorded(const platform::InputEvent &event);

// One entry as its line reads, without the point and without the row
// digests (for messages).
std::string describeEntry(const ReplayEntry &entry);

// A 64-bit digest of every cell's character and attribute.
std::uint64_t screenDigest(const platform::Cells &cells);
std::string digestText(std::uint64_t digest);
// An 8-bit digest of each row (1 to 25 at 0 to 24): two screens whose row
// digests differ differ on that row; a changed row shows as changed 255
// times in 256.
std::array<std::uint8_t, platform::kRows>
rowDigests(const platform::Cells &cells);
// The first row (1 to 25) whose digests differ, or 0.
int firstDifferingRow(const std::array<std::uint8_t, platform::kRows> &a,
                      const std::array<std::uint8_t, platform::kRows> &b);

} // namespace hb
