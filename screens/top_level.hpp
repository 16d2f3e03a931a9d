// The program's own flow over the console.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Start-up, front end, games, quit; ends only by throwing ProgramEnd.
[[noreturn]] void runProgram(GameContext &p);
// Clears the screen, gives the key labels back and ends the program.
[[noreturn]] void quitProgram(GameContext &p);

} // namespace hb
