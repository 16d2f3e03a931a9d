// One game: the play field, the destroyer and its passes.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Clears the screen, draws the waterline, frees the charge slots, places the
// submarines and arms the drop trap.
void setUpGame(GameContext &p);
// Plays pass after pass while the pass test holds; returns with `pass` one
// past the last pass played and `shipCol` 0.
void runPasses(GameContext &p);
// One step of the destroyer, which moves everything else on the play field.
void destroyerStep(GameContext &p);
// Draws the steps to the next drift, the submarine that drifts and how far.
void rollDrift(GameContext &p);

} // namespace hb
