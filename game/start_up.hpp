// Start-up: the console brought up, the fixed part of GameState and the
// tables filled; and the single seeding of the random source.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Brings up the console and fills the fixed part of GameState and the tables.
void startUp(GameContext &p);
// The seconds of the clock seed the random source, once per run.
void seedFromClock(GameContext &p);
// A challenge's code sets the whole random source instead, whatever the
// clock and the title did.
void seedFromChallenge(GameContext &p);

} // namespace hb
