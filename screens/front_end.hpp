// The front end: the title screen and the instructions question and pages.
#pragma once

#include "game/game_context.hpp"

namespace hb {

void runFrontEnd(GameContext &p);

} // namespace hb
