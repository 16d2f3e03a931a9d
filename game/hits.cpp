// Hits decide from the stored positions which submarines are struck; the
// screen only told the charge that something was there.
#include "game/hits.hpp"

#include "game/charge_slots.hpp"
#include "pc/cp437.hpp"

#include <string>
#include <string_view>

namespace hb {

namespace {

bool strikes(const GameState &g, int k, Int16 r, const HitSpan &span) {
  return g.subRow[k] == r && g.subCol[k] <= span.hitRight &&
         g.subCol[k] + kSubWidth > span.hitLeft;
}

// The effect's pauses are counts of a fixed unit, each kept by a deadline
// from the start of the pause, so the whole pause is exact however long the
// waits themselves take. A press can be served before every count.
void pauseCounts(GameContext &p, int counts) {
  Console &c = p.console;
  const Time start = c.now();
  for (int k = 1; k <= counts; ++k) {
    c.serviceTrap();
    c.waitUntil(start + k * p.pacing.pauseUnit);
  }
}

// Lines 0 to h of a frame, line i on row r - h + i, from column col.
template <typename Table>
void drawFrame(GameContext &p, const Table &table, int frame, Int16 r, int h,
               int col) {
  Console &c = p.console;
  for (int i = 0; i <= h; ++i) {
    c.serviceTrap();
    c.moveCursor(r - h + i, col);
    c.writeText(table[frame][i]);
  }
}

const std::string &struckGlyph() {
  static const std::string glyph = cp437::fromUtf8("■■■■■ ");
  return glyph;
}

// Seven blanks from column s, cut short of column 80: nothing is ever drawn
// in column 80 below the status row, and a write into it would move the
// cursor on and, on the two lowest rows, scroll the screen.
std::string_view cleanUpBlanks(Int16 s) {
  constexpr std::string_view blanks = "       ";
  const int room = 80 - s;
  return blanks.substr(0, room < 7 ? static_cast<std::size_t>(room) : 7);
}

} // namespace

void resolveHit(GameContext &p, int j, Int16 r, Int16 col) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  g.chargeRow[j] = 1;
  releaseCharge(p);
  c.serviceTrap();
  HitSpan span{col, col};
  c.serviceTrap();
  Int16 prevScore = -1;
  for (;;) {
    c.serviceTrap();
    if (prevScore >= g.score)
      return;
    prevScore = g.score;
    c.serviceTrap();
    for (int k = 1; k <= 4; ++k) {
      c.serviceTrap();
      if (!strikes(g, k, r, span))
        continue;
      c.serviceTrap();
      const Int16 s = g.subCol[k];
      c.serviceTrap();
      showHitEffect(p, k, r, s, span);
      c.serviceTrap();
      g.score = saturate16(g.score + r);
      if (p.observer)
        p.observer->pointsEarned(r);
      c.serviceTrap();
      g.subRow[k] = c.roundToInt(g.subTopRow + c.randomFraction() *
                                                   (g.bottomRow - g.subTopRow));
      c.serviceTrap();
      g.subCol[k] = c.roundToInt(c.randomFraction() * g.subMaxCol + 1);
    }
  }
}

void showHitEffect(GameContext &p, int k, Int16 r, Int16 s, HitSpan &span) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  c.setColor(15);
  c.serviceTrap();
  c.tone(37, 3);
  c.tone(70, 4);
  c.tone(150, 7);
  c.tone(267, 5);
  c.tone(100, 3);
  c.tone(37, 5);
  c.serviceTrap();
  const int blastHeight = r > 5 ? 4 : r - 2;
  c.serviceTrap();
  // Submarines 2 to 4 have just moved one column right: s + 2 is where the
  // player saw their tower.
  const int towerCol = k == 1 ? s + 3 : s + 2;
  if (span.hitLeft == span.hitRight && span.hitLeft == towerCol) {
    c.serviceTrap();
    g.score = saturate16(g.score + r);
    if (p.observer)
      p.observer->pointsEarned(r);
    c.serviceTrap();
    for (int f = 0; f <= 4; ++f) {
      c.serviceTrap();
      drawFrame(p, p.debris, f, r, blastHeight, s + 3);
      pauseCounts(p, f * f * 30);
    }
    c.serviceTrap();
    for (int f = 8; f <= 11; ++f) {
      c.serviceTrap();
      drawFrame(p, p.explosion, f, r, blastHeight, s + 1);
      c.pauseFor(p.pacing.frameHold);
    }
    c.serviceTrap();
    for (int f = 4; f >= 0; --f) {
      c.serviceTrap();
      drawFrame(p, p.debris, f, r, blastHeight, s + 3);
      pauseCounts(p, f * f * 50);
    }
  }
  c.serviceTrap();
  c.moveCursor(r, s);
  c.writeText(struckGlyph());
  c.serviceTrap();
  if (span.hitLeft > s)
    span.hitLeft = s;
  if (s + kSubWidth > span.hitRight)
    span.hitRight = wrap16(s + kSubWidth);
  c.serviceTrap();
  for (int f = 0; f <= 7; ++f) {
    c.serviceTrap();
    drawFrame(p, p.explosion, f, r, blastHeight, s);
    c.pauseFor(p.pacing.frameHold);
  }
  c.serviceTrap();
  c.setColor(7);
  c.moveCursor(r, s);
  c.writeText(cleanUpBlanks(s));
}

} // namespace hb
