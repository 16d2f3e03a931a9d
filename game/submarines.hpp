// The submarines: placing them, moving and redrawing them, and the drift.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Random positions for the four submarines; nothing is drawn yet.
void placeSubmarines(GameContext &p);
// The submarine phase of a destroyer step: each submarine erased, moved and
// drawn again.
void stepSubmarines(GameContext &p);
// One row of the drift for submarine k if it is the one drifting; returns
// the row to draw it at.
Int16 applyDrift(GameContext &p, int k, Int16 row);

} // namespace hb
