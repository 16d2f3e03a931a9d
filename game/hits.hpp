// Hits: which submarines a charge strikes, the points, and the explosion.
#pragma once

#include "game/game_context.hpp"

namespace hb {

// The columns the blast of one charge has reached on its row. Left and right
// are equal until the first submarine is struck.
struct HitSpan {
  Int16 hitLeft;
  Int16 hitRight;
};

// Slot j's charge found a submarine character in its cell (r, col): spends the
// charge and strikes every submarine on row r whose cells reach the span,
// sweep after sweep until one strikes none.
void resolveHit(GameContext &p, int j, Int16 r, Int16 col);
// The sound, the tower and bonus-sign animation on a tower hit, and the
// blast, for submarine k struck at column s; widens the span.
void showHitEffect(GameContext &p, int k, Int16 r, Int16 s, HitSpan &span);

} // namespace hb
