// Start-up, the single seeding of the random source, and the way out.
#pragma once

#include "game/program.hpp"

namespace hb {

// Brings up the console and fills the fixed part of GameState and the tables.
void startUp(Program &p);
// The seconds of the clock seed the random source, once per run.
void seedFromClock(Program &p);
// Clears the screen, gives the key labels back and ends the program.
[[noreturn]] void quitProgram(Program &p);

} // namespace hb
