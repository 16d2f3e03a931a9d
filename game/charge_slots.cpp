#include "game/charge_slots.hpp"

namespace hb {

// Called only where no press may be served (see Console::serviceTrap), so
// no delivery point here.
void resetCharges(GameContext &p) {
  GameState &g = p.state;
  for (int j = 0; j <= 4; ++j)
    g.chargeRow[j] = 1;
}

void releaseCharge(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  g.freeCharges = wrap16(g.freeCharges + 1);
  c.serviceTrap();
  if (g.freeCharges == 1)
    c.downArrowTrapOn();
}

} // namespace hb
