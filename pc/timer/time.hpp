// Time as the PC's parts count it: nanoseconds on one steady clock (for
// the console, since it was opened), and the time of day the PC's clock
// reads.
#pragma once

#include <chrono>

namespace hb::pc {

using Duration = std::chrono::nanoseconds;
using Time = std::chrono::nanoseconds;

// Time of day as the clock reads it.
struct WallTime {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

} // namespace hb::pc
