// The end of a game: the best score and the play-again question.
#pragma once

#include "game/game_context.hpp"

namespace hb {

void endOfGame(GameContext &p);

} // namespace hb
