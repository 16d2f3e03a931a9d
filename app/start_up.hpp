// Start-up, the single seeding of the random source, and the way out.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Brings up the console and fills the fixed part of GameState and the tables.
void startUp(GameContext &p);
// The seconds of the clock seed the random source, once per run.
void seedFromClock(GameContext &p);
// Clears the screen, gives the key labels back and ends the program.
[[noreturn]] void quitProgram(GameContext &p);

} // namespace hb
