// The charges: the drop handler, the charge phase of a step and the slots.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Every charge slot free, the sentinel slot 0 included.
void resetCharges(GameContext &p);
// The down-arrow handler: a charge under the destroyer's left end, in the
// free slot with the highest number.
void DropTrap(GameContext &p);
// The charge phase of a destroyer step: each falling charge looks at its own
// cell, then waits or sinks a row.
void stepCharges(GameContext &p);
// Counts a slot free again, right after its row has been set to 1.
void releaseCharge(GameContext &p);

} // namespace hb
