// The charges. A charge finds a submarine by reading back the character the
// previous step left in its cell; the screen is the only model of the sea.
#include "game/charges.hpp"

#include "game/charge_slots.hpp"
#include "game/hits.hpp"

namespace hb {

void DropTrap(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  // Slot 0 always reads free and ends the search: reaching it means none is.
  int slot = 4;
  for (;;) {
    c.serviceTrap();
    if (slot == 0 || g.chargeRow[slot] == 1)
      break;
    --slot;
  }
  c.serviceTrap();
  if (slot != 0) {
    g.chargeRow[slot] = wrap16(g.shipRow + 1);
    g.chargeCol[slot] = g.shipCol < 1 ? Int16{1} : g.shipCol;
  }
  c.serviceTrap();
  g.freeCharges = wrap16(g.freeCharges - 1);
  c.serviceTrap();
  if (g.freeCharges == 0)
    c.downArrowTrapOff();
}

void stepCharges(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  for (int j = 1; j <= 4; ++j) {
    c.serviceTrap();
    Int16 row = g.chargeRow[j];
    if (row <= 1)
      continue;
    c.serviceTrap();
    const Int16 col = g.chargeCol[j];
    const int found = c.charAt(row, col);
    c.serviceTrap();
    if (found == p.sprites.hullCode || found == p.sprites.towerCode) {
      resolveHit(p, j, row, col);
      continue;
    }
    c.serviceTrap();
    c.moveCursor(row, col);
    if (g.trailToggle != 0) {
      c.writeText(p.sprites.bubbleGlyph);
      continue;
    }
    c.serviceTrap();
    c.writeText(p.sprites.blankGlyph);
    row = wrap16(row + 1);
    c.serviceTrap();
    if (row > g.bottomRow) {
      g.chargeRow[j] = 1;
      releaseCharge(p);
      continue;
    }
    c.serviceTrap();
    c.moveCursor(row, col);
    c.writeText(p.sprites.chargeGlyph);
    g.chargeRow[j] = row;
  }
}

} // namespace hb
