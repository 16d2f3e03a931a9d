// The end of a game: the best score and the play-again question.
#pragma once

#include "game/program.hpp"

namespace hb {

void endOfGame(Program &p);

} // namespace hb
