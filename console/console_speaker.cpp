// The speaker: one tone timeline on the console's clock. A tone waits for
// the one before it to end, then starts and returns at once; the platform
// renders the timeline.
#include "console/console.hpp"

#include <algorithm>
#include <cmath>

namespace hb {

namespace {
constexpr long kTimerHz = 1193180;
constexpr long kMaxUnits = 65535;

// n units of 1/32 clock tick (2048 timer counts each) as console time.
Duration unitsToDuration(long n) {
  return Duration{static_cast<std::int64_t>(n) * 2048 * 1'000'000'000LL /
                  kTimerHz};
}

// The pitch the timer gives: 1193180 / q Hz for the divisor
// q = 1193180 div f, which the timer counts as 65536 when it is 0.
double timerPitch(int frequency) {
  long divisor = kTimerHz / frequency;
  if (divisor == 0)
    divisor = 65536;
  return static_cast<double>(kTimerHz) / static_cast<double>(divisor);
}
} // namespace

// The tone sounding, if any, stops now.
void Console::silenceSpeaker() {
  const Time t = now();
  audio_.silence(t);
  toneEnd_ = std::min(toneEnd_, t);
}

// The end a break brings: "*Break*" on a line of its own, then the end as
// endProgram has it, the display mode left as it is.
void Console::breakOff() {
  breakFlag_ = false;
  silenceSpeaker();
  lineEnd();
  writeText("*Break*");
  endWith(ProgramEnd{0, "*Break*", 0});
}

void Console::tone(int frequency, double durationTicks, Location where) {
  reachInputPoint();
  if (frequency < 37 || !(durationTicks >= 0 && durationTicks < 65536))
    fail("Illegal function call", "tone", where);
  // Halves away from zero; 65535.5 and up would not fit the 16-bit count.
  const long n =
      std::min(static_cast<long>(std::round(32 * durationTicks)), kMaxUnits);
  if (n == 0) {
    silenceSpeaker();
    return;
  }
  // A tone called while another sounds is the one that follows it. The
  // audio side gets it now, a whole tone ahead, not when the tone before
  // ends: a device keeps its own clock, which may run ahead of ours, and
  // the end of this wait may come late, and either way a tone handed over
  // only at the moment it must already sound would come after silence.
  const Time start = std::max(now(), toneEnd_);
  const platform::ToneSegment segment{start, start + unitsToDuration(n),
                                      timerPitch(frequency)};
  audio_.play(segment);
  if (start > now()) {
    waitingTone_ = segment;
    wait(start, Show::latest, Until::deadline);
    waitingTone_.reset();
  } else {
    // Input is taken here even without a wait, so that what a tone takes
    // (a break above all) does not depend on whether the tone before it
    // had ended.
    pumpInput();
  }
  if (breakFlag_)
    breakOff(); // the tone handed over never sounds
  toneEnd_ = segment.end;
  toneHz_ = segment.frequencyHz;
}

// After a hold the speaker goes on where it stood: the rest of the tone that
// was sounding, and the tone that waits for it.
void Console::resumeSpeaker() {
  const Time t = now();
  if (toneEnd_ > t)
    audio_.play(platform::ToneSegment{t, toneEnd_, toneHz_});
  if (waitingTone_)
    audio_.play(*waitingTone_);
}

} // namespace hb
