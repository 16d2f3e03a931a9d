// The PC's colour text screen as data: 80 x 25 cells, each a code page 437
// character and an attribute byte, and the cursor. The pause mark a paused
// screen shows over its bottom row is defined here too, since every
// display draws it alike.
#pragma once

#include <array>
#include <cstdint>

namespace hb::pc {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One screen cell: a code page 437 character and a PC attribute byte
// (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell &, const Cell &) = default;
};

// Row-major, row 1 column 1 first.
using Cells = std::array<Cell, kRows * kColumns>;

// The text cursor: the cell the next character goes to (1-based), and
// whether it shows.
struct Cursor {
  int row = 1;
  int column = 1;
  bool visible = false;
  friend bool operator==(const Cursor &, const Cursor &) = default;
};

// The mark a paused display shows, in black on light grey (attribute 70
// hex), centred on the bottom row.
inline constexpr char kPauseMark[] = " PAUSED ";
inline constexpr std::uint8_t kPauseMarkAttribute = 0x70;
inline constexpr int kPauseMarkWidth = sizeof kPauseMark - 1;
// The index in Cells of the mark's first cell.
inline constexpr int kPauseMarkFirst =
    (kRows - 1) * kColumns + (kColumns - kPauseMarkWidth) / 2;
// The mark's cell k, 0 to kPauseMarkWidth - 1.
constexpr Cell pauseMarkCell(int k) {
  return Cell{static_cast<std::uint8_t>(kPauseMark[k]), kPauseMarkAttribute};
}

} // namespace hb::pc
