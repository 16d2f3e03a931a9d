// The charges: the drop handler and the charge phase of a step.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// The down-arrow handler: a charge under the destroyer's left end, in the
// free slot with the highest number.
void DropTrap(GameContext &p);
// The charge phase of a destroyer step: each falling charge looks at its own
// cell, then waits or sinks a row.
void stepCharges(GameContext &p);

} // namespace hb
