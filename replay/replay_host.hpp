// Recording and replaying as decorators on a platform's host. The clock,
// the waiting and job control stay the wrapped host's; the wall clock, the
// input and the input points are the wrapper's own, and it takes the
// game's checkpoints. The recording host hands the console whatever the
// host it wraps hands over, and notes each key, break and outside end at
// the console's input point. The replaying host hands back what was
// recorded at the same points, on the wrapped host's clock: a terminal's
// for a replay shown at its pace, the headless virtual clock for a check.
#pragma once

#include "platform/forwarding_host.hpp"
#include "replay/replay_file.hpp"

#include <stdexcept>
#include <vector>

namespace hb {

// Where the game's watcher hands the screens to compare at.
class CheckpointSink {
public:
  virtual ~CheckpointSink() = default;
  virtual void checkpoint(const Checkpoint &checkpoint) = 0;
};

// Where a recording goes as the run goes: the time of day when it is first
// read, each entry when it is made, and each input point reached (a crash
// is recorded at the last).
class ReplayWriter {
public:
  virtual ~ReplayWriter() = default;
  virtual void seedRead(const platform::WallTime &seed) = 0;
  virtual void entry(const ReplayEntry &entry) = 0;
  virtual void reached(std::uint64_t point) = 0;
};

// With a writer, the entries go to it and are not kept; without one, they
// are kept for finish().
class RecordingHost final : public platform::ForwardingHost,
                            public CheckpointSink {
public:
  explicit RecordingHost(platform::Host &inner, ReplayWriter *writer = nullptr)
      : ForwardingHost(inner), writer_(writer) {}

  platform::WallTime wallClock() override;
  void pollInput(std::vector<platform::InputEvent> &events) override;
  void inputPoint(std::uint64_t n) override;
  void checkpoint(const Checkpoint &checkpoint) override;

  // Whether the wrapped host said the terminal went away.
  bool handedClosed() const { return handedClosed_; }
  // The challenge's code the run's game is seeded with, for its header.
  void setChallenge(std::optional<std::uint32_t> code) { challenge_ = code; }
  // The run as recorded so far, closed by its end, in the format whose
  // rules it was played by.
  Replay finish(const RunEnd &end, std::string programVersion,
                platform::Duration pace,
                int formatVersion = kReplayFormatVersion) const;
  std::uint64_t point() const { return point_; }

private:
  void note(const ReplayEntry &entry);

  ReplayWriter *writer_;
  std::uint64_t point_ = 0;
  std::optional<platform::WallTime> seed_;
  std::optional<std::uint32_t> challenge_;
  std::vector<ReplayEntry> entries_;
  bool handedClosed_ = false;
  bool paused_ = false;
};

// The replay and the recording part ways: the message says where (the line
// and the input point) and what each had; at a checkpoint, `row` is the
// first row (1 to 25) on which the screens differ, when they do.
struct ReplayDivergence : std::runtime_error {
  explicit ReplayDivergence(const std::string &message, int firstRow = 0)
      : std::runtime_error(message), row(firstRow) {}
  int row = 0;
};

// A key or a break came from the player during a replay shown in the
// terminal: the replay stops there.
struct ReplayStopped {};

// The replay has come to where the recorded run crashed, with everything
// before it as recorded.
struct ReplayCrashReached {
  RunEnd end;          // crashed, and with which signal
  std::uint64_t point; // the last input point the run reached
  int line;            // the end line's
};

class ReplayHost final : public platform::ForwardingHost,
                         public CheckpointSink {
public:
  // With stopOnKeys, a key or a break from `inner` stops the replay
  // (ReplayStopped); anything else it hands over (a resize, a suspend, the
  // terminal closed) passes on to the console.
  ReplayHost(platform::Host &inner, const Replay &replay, bool stopOnKeys)
      : ForwardingHost(inner), replay_(&replay), seed_(replay.seed),
        stopOnKeys_(stopOnKeys) {}
  // The same, an entry at a time from a replay file's text.
  ReplayHost(platform::Host &inner, ReplayCursor &cursor, bool stopOnKeys)
      : ForwardingHost(inner), cursor_(&cursor), seed_(cursor.header().seed),
        stopOnKeys_(stopOnKeys) {}

  platform::WallTime wallClock() override;
  void pollInput(std::vector<platform::InputEvent> &events) override;
  void inputPoint(std::uint64_t n) override;
  void checkpoint(const Checkpoint &checkpoint) override;

  // Whether the recording said the terminal went away.
  bool handedClosed() const { return handedClosed_; }
  // Whether the wrapped host ended the run itself (the terminal closed, a
  // signal), rather than the recording.
  bool endedLive() const { return endedLive_; }
  // The run has ended: throws ReplayDivergence unless it ended where and as
  // the recording did.
  void finish(const RunEnd &end);
  // How many of the recording's entries the replay has come to.
  std::size_t entriesReached() const { return next_; }
  // The replay will not come to the next entry: a divergence that says so.
  [[noreturn]] void giveUp(const std::string &why) const {
    diverge(nextEntry(), why);
  }

private:
  const ReplayEntry *nextEntry() const {
    if (cursor_ != nullptr)
      return cursor_->peek();
    return next_ < replay_->entries.size() ? &replay_->entries[next_] : nullptr;
  }
  void stopAtACrashHere() const;
  [[noreturn]] void diverge(const ReplayEntry *expected,
                            const std::string &actual, int row = 0) const;

  void advance() {
    ++next_;
    if (cursor_ != nullptr)
      cursor_->advance();
  }

  const Replay *replay_ = nullptr;
  ReplayCursor *cursor_ = nullptr;
  std::optional<platform::WallTime> seed_;
  bool stopOnKeys_;
  std::size_t next_ = 0;
  std::uint64_t point_ = 0;
  std::vector<platform::InputEvent> live_;
  bool handedClosed_ = false;
  bool endedLive_ = false;
  bool livePaused_ = false;
};

} // namespace hb
