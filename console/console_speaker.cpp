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
} // namespace

// The tone sounding, if any, stops now.
void Console::silenceSpeaker() {
  const Time t = now();
  audio_.silence(t);
  toneEnd_ = std::min(toneEnd_, t);
}

void Console::tone(int frequency, double durationTicks, Location where) {
  if (frequency < 37 || !(durationTicks >= 0 && durationTicks < 65536))
    fail("Illegal function call", "tone", where);
  // Halves away from zero; 65535.5 and up would not fit the 16-bit count.
  const long n =
      std::min(static_cast<long>(std::round(32 * durationTicks)), kMaxUnits);
  if (n == 0) {
    silenceSpeaker();
    return;
  }
  Time start = now();
  if (toneEnd_ > start) {
    waitUntil(toneEnd_);
    start = toneEnd_; // queued right behind the last tone: no gap
  }
  if (breakFlag_) {
    breakFlag_ = false;
    lineEnd();
    writeText("*Break*");
    endWith(ProgramEnd{0, "*Break*", 0});
  }
  // The timer counts a divisor of 0 as 65536.
  long divisor = kTimerHz / frequency;
  if (divisor == 0)
    divisor = 65536;
  const platform::ToneSegment segment{start, start + unitsToDuration(n),
                                      static_cast<double>(kTimerHz) /
                                          static_cast<double>(divisor)};
  audio_.play(segment);
  toneEnd_ = segment.end;
}

} // namespace hb
