// The time of day on this machine's clock, in its time zone: what every
// platform with a real clock reports as the wall clock.
#pragma once

#include "pc/timer/time.hpp"

#include <ctime>

namespace hb::pc {

inline WallTime localTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(ts.tv_nsec / 10'000'000)};
}

} // namespace hb::pc
