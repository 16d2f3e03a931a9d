// One tone of the speaker's timeline.
#pragma once

#include "pc/timer/time.hpp"

namespace hb::pc {

// A square wave of frequencyHz from start to end, on the console's clock.
struct ToneSegment {
  Time start{};
  Time end{};
  double frequencyHz = 0;
};

} // namespace hb::pc
