// A key as the PC keyboard services give it.
#pragma once

#include <cstdint>

namespace hb::pc {

// An ordinary key is its character code; a key without one is code 0 and
// its scan code.
struct KeyPress {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyPress &, const KeyPress &) = default;
};

inline constexpr KeyPress kDownArrow{0, 80};

} // namespace hb::pc
