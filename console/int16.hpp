// The game's numbers are 16-bit signed integers. Arithmetic is done in int
// and brought back to 16 bits explicitly, so nothing overflows undefined.
#pragma once

#include <cstdint>

namespace hb {

using Int16 = std::int16_t;

// Two's-complement wrap to 16 bits (well defined since C++20).
constexpr Int16 wrap16(int value) { return static_cast<Int16>(value); }

// Clamp to the 16-bit range: a score that would pass 32767 stays there.
constexpr Int16 saturate16(int value) {
  return static_cast<Int16>(value > 32767    ? 32767
                            : value < -32768 ? -32768
                                             : value);
}

} // namespace hb
