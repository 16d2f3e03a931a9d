// The headless platform, always built: a virtual clock that advances only
// when the program waits, scripted input, a display and a speaker that
// record what they are given, and a display and a speaker that show and
// sound nothing. Tests, benchmarks and the check of a replay run the real
// game code on it; a whole game takes milliseconds and plays out
// identically every time.
#pragma once

#include "platform/platform.hpp"

#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hb::platform {

// Thrown when the program waits on and on with nothing left in the script,
// so that a test whose script runs out fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HeadlessHost final : public Host {
public:
  explicit HeadlessHost(WallTime startOfDay = {12, 0, 0, 0});

  Time now() override { return now_; }
  WallTime wallClock() override;
  void pollInput(std::vector<InputEvent> &events) override;
  void waitForInput(Time deadline) override;

  // Script input: each event is delivered at the first poll at or after its
  // time.
  void at(Time when, InputEvent event);
  void pressAt(Time when, KeyPress key);
  // Ordinary characters, one press each, all at the same moment.
  void typeAt(Time when, std::string_view text);
  // Called at every wait with the console time; may script more input.
  std::function<void(Time)> onWait;
  // Virtual time the program may wait past its last scripted event before
  // the script counts as exhausted.
  Duration idleLimit = std::chrono::hours(1);
  long waits() const { return waits_; }

private:
  WallTime startOfDay_;
  Time now_{};
  std::multimap<Time, InputEvent> script_;
  Time lastScripted_{};
  long waits_ = 0;
};

class RecordingDisplay final : public Display {
public:
  void present(const Frame &shown) override {
    last = shown.cells;
    cursor = shown.cursor;
    border = shown.border;
    ++presents;
  }
  Duration frameInterval() override { return frame; }
  void showPauseMark(bool shown) override { pauseMark = shown; }
  void questionAsked(bool asked) override { question = asked; }
  Cells last{};
  Cursor cursor{};
  std::uint8_t border = 0;
  long presents = 0;
  bool pauseMark = false;
  bool question = false; // a yes-or-no question waits for its answer
  Duration frame{0};
};

class RecordingAudio final : public Audio {
public:
  void play(const ToneSegment &tone) override {
    tones.push_back(tone);
    if (clock)
      handedAt.push_back(clock());
  }
  void silence(Time at) override {
    silences.push_back(at);
    while (!tones.empty() && tones.back().start >= at)
      tones.pop_back();
    if (!tones.empty() && tones.back().end > at)
      tones.back().end = at;
  }
  std::vector<ToneSegment> tones;
  std::vector<Time> silences;
  // With a clock: the console time at which each tone was handed over.
  std::function<Time()> clock;
  std::vector<Time> handedAt;
};

// Shows nothing, and at no pace: every present is as good as done.
class UnseenDisplay final : public Display {
public:
  void present(const Frame &) override {}
  Duration frameInterval() override { return {}; }
};

// Silence: keeps no device and makes no sound (a check of a replay, a muted
// game, a game without a sound device).
class SilentAudio final : public Audio {
public:
  void play(const ToneSegment &) override {}
  void silence(Time) override {}
};

} // namespace hb::platform
