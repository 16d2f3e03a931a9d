// Hits: which submarines a charge strikes, the points, and the explosion.
#pragma once

#include "app/program.hpp"

namespace hb {

// The columns the blast of one charge has reached on its row. Left and right
// are equal until the first submarine is struck.
struct HitSpan {
  Int hitLeft;
  Int hitRight;
};

// Slot j's charge found a submarine character in its cell (r, col): spends the
// charge and strikes every submarine on row r whose cells reach the span,
// sweep after sweep until one strikes none.
void resolveHit(Program &p, int j, Int r, Int col);
// The sound, the tower and bonus-sign animation on a tower hit, and the
// blast, for submarine k struck at column s; widens the span.
void showHitEffect(Program &p, int k, Int r, Int s, HitSpan &span);

} // namespace hb
