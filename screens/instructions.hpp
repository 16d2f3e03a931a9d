// The instructions: a mock-up of the play field with the pages written over
// it, each page ending with a wait for any key.
#pragma once

#include "game/game_context.hpp"

#include <array>
#include <string>

namespace hb {

// Clears the screen and draws the mock-up; leaves the cursor at row 10,
// column 1, with foreground 7 in force.
void drawSampleField(GameContext &p);

// Writes the continue line two rows below the last line written and returns
// after one key press.
void waitForAnyKey(GameContext &p);

// Polls the keyboard until a key comes, extended keys too, and leaves it in
// frontEndKey.
void readAnyKey(GameContext &p);

// The instruction pages as code page 437 bytes, written one line per row
// from row 10 down; an empty line leaves its row blank. Page 2's first line
// is written in three pieces, the middle one the down arrow (code 25).
struct InstructionPages {
  std::array<std::string, 10> page1;
  std::array<std::string, 3> page2Opening;
  std::array<std::string, 10> page2;
  std::array<std::string, 6> page3;
};
const InstructionPages &instructionPages();

} // namespace hb
