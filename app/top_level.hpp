// The program's own flow over the console.
#pragma once

#include "game/program.hpp"

namespace hb {

// Start-up, front end, games, quit; ends only by throwing ProgramEnd.
[[noreturn]] void runProgram(Program &p);

} // namespace hb
