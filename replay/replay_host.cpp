#include "replay/replay_host.hpp"

#include <string>

namespace hb {

using platform::Duration;
using platform::InputEvent;
using platform::WallTime;

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string at(std::uint64_t point) {
  return "at input point " + std::to_string(point);
}

} // namespace

// -- Recording ----------------------------------------------------------------

WallTime RecordingHost::wallClock() {
  const WallTime time = inner_.wallClock();
  if (!seed_) {
    seed_ = time;
    if (writer_ != nullptr)
      writer_->seedRead(time);
  }
  return time;
}

// The pause is not part of the game: neither the Pause key nor the key
// that ends the pause (the console uses that key up) is recorded. A break
// ends a pause too, and is a break as well.
void RecordingHost::pollInput(std::vector<InputEvent> &events) {
  const std::size_t first = events.size();
  inner_.pollInput(events);
  for (std::size_t i = first; i < events.size(); ++i) {
    const InputEvent &event = events[i];
    const bool endsPause = paused_ && event.kind == InputEvent::Kind::key;
    if (event.kind == InputEvent::Kind::pauseKey)
      paused_ = true;
    else if (event.kind == InputEvent::Kind::key ||
             event.kind == InputEvent::Kind::breakKey)
      paused_ = false;
    // A window hands over its close and the quit that follows it: the
    // console ends at the first, and one is what it took.
    const bool closedAgain =
        handedClosed_ && event.kind == InputEvent::Kind::closed;
    if (endsPause || closedAgain || !isRecorded(event))
      continue;
    note({point_, event, 0});
    handedClosed_ = handedClosed_ || event.kind == InputEvent::Kind::closed;
  }
}

void RecordingHost::inputPoint(std::uint64_t n) {
  point_ = n;
  if (writer_ != nullptr)
    writer_->reached(n);
  inner_.inputPoint(n);
}

void RecordingHost::checkpoint(const Checkpoint &checkpoint) {
  note({point_, checkpoint, 0});
}

void RecordingHost::note(const ReplayEntry &entry) {
  if (writer_ != nullptr)
    writer_->entry(entry);
  else
    entries_.push_back(entry);
}

Replay RecordingHost::finish(const RunEnd &end, std::string programVersion,
                             Duration pace, int formatVersion) const {
  Replay replay;
  replay.formatVersion = formatVersion;
  replay.programVersion = std::move(programVersion);
  replay.pace = pace;
  replay.seed = seed_;
  replay.challenge = challenge_;
  replay.entries = entries_;
  replay.entries.push_back({point_, end, 0});
  return replay;
}

// -- Replaying ----------------------------------------------------------------

WallTime ReplayHost::wallClock() {
  if (!seed_)
    diverge(nullptr, "reads the time of day, which the recording never did");
  return *seed_;
}

// The recorded input of this point comes first, then what the wrapped host
// hands over: a key or a break from the player stops the replay, except the
// key that ends a pause the player made (the Pause key passes on, and so
// do resizes, suspends and the terminal going away). While such a pause
// holds, the recording waits.
void ReplayHost::pollInput(std::vector<InputEvent> &events) {
  live_.clear();
  inner_.pollInput(live_);
  // Checkpoints and the end come from the game, after the input of their
  // point.
  for (const ReplayEntry *e = nextEntry();
       !livePaused_ && e != nullptr && e->point <= point_; e = nextEntry()) {
    const auto *input = std::get_if<InputEvent>(&e->what);
    if (input == nullptr)
      break;
    events.push_back(*input);
    handedClosed_ = handedClosed_ || input->kind == InputEvent::Kind::closed;
    advance();
  }
  for (const InputEvent &event : live_) {
    const bool key = event.kind == InputEvent::Kind::key ||
                     event.kind == InputEvent::Kind::breakKey;
    if (key && livePaused_ && event.kind == InputEvent::Kind::key) {
      livePaused_ = false;
      events.push_back(event);
      continue;
    }
    if (key && stopOnKeys_)
      throw ReplayStopped{};
    if (key)
      continue;
    livePaused_ = livePaused_ || event.kind == InputEvent::Kind::pauseKey;
    endedLive_ = endedLive_ || event.kind == InputEvent::Kind::closed ||
                 event.kind == InputEvent::Kind::terminate;
    events.push_back(event);
  }
}

// Whatever the recording had before this point and the replay has not come
// to is a divergence found here, not at the end of the run.
void ReplayHost::inputPoint(std::uint64_t n) {
  point_ = n;
  inner_.inputPoint(n);
  const ReplayEntry *e = nextEntry();
  const auto *end = e != nullptr ? std::get_if<RunEnd>(&e->what) : nullptr;
  if (end != nullptr && end->kind == RunEnd::Kind::crashed && e->point < n)
    throw ReplayCrashReached{*end, e->point, e->line};
  if (e != nullptr && e->point < n)
    diverge(e, "is " + at(n) + " without it");
}

// The recorded run crashed at this point, after whatever the recording
// has before the end line: what the replay does at that point from here on
// came after the crash.
void ReplayHost::stopAtACrashHere() const {
  const ReplayEntry *e = nextEntry();
  const auto *end = e != nullptr ? std::get_if<RunEnd>(&e->what) : nullptr;
  if (end != nullptr && end->kind == RunEnd::Kind::crashed &&
      e->point <= point_)
    throw ReplayCrashReached{*end, e->point, e->line};
}

void ReplayHost::checkpoint(const Checkpoint &checkpoint) {
  stopAtACrashHere();
  const ReplayEntry *e = nextEntry();
  const auto *expected =
      e != nullptr ? std::get_if<Checkpoint>(&e->what) : nullptr;
  // Without its row digests, the recorded checkpoint takes the screen's.
  Checkpoint seen = checkpoint;
  if (expected != nullptr && !expected->rowsKnown) {
    seen.rows = expected->rows;
    seen.rowsKnown = false;
  }
  if (expected != nullptr && e->point == point_ && *expected == seen) {
    advance();
    return;
  }
  const int row = expected != nullptr && expected->rowsKnown
                      ? firstDifferingRow(expected->rows, checkpoint.rows)
                      : 0;
  std::string actual = "has " + quoted(describeEntry({point_, checkpoint, 0})) +
                       " " + at(point_);
  if (row != 0)
    actual += "; the screens differ first on row " + std::to_string(row);
  diverge(e, actual, row);
}

void ReplayHost::finish(const RunEnd &end) {
  stopAtACrashHere();
  const ReplayEntry *e = nextEntry();
  const auto *expected = e != nullptr ? std::get_if<RunEnd>(&e->what) : nullptr;
  if (expected == nullptr || e->point != point_ || *expected != end)
    diverge(e, "ends with " + quoted(describeEntry({point_, end, 0})) + " " +
                   at(point_));
  advance();
}

void ReplayHost::diverge(const ReplayEntry *expected, const std::string &actual,
                         int row) const {
  if (expected == nullptr)
    throw ReplayDivergence("after its last line, the replay " + actual, row);
  throw ReplayDivergence("line " + std::to_string(expected->line) + ": " +
                             "the recording has " +
                             quoted(describeEntry(*expected)) + " " +
                             at(expected->point) + "; the replay " + actual,
                         row);
}

} // namespace hb
