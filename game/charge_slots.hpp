// The charge slots: which of the four charges are falling and how many
// are free, shared by the charges that fall and the hits that spend them.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// Every charge slot free, the sentinel slot 0 included.
void resetCharges(GameContext &p);
// Counts a slot free again, right after its row has been set to 1.
void releaseCharge(GameContext &p);

} // namespace hb
