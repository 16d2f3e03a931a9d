// A started program on the headless console, and the few helpers the game
// tests share: step counting in virtual time, presses, and parking the
// submarines where a scenario wants them.
#pragma once

#include "game/charges.hpp"
#include "game/hits.hpp"
#include "game/play_field.hpp"
#include "game/start_up.hpp"
#include "game/submarines.hpp"
#include "pc/cp437.hpp"
#include "tests/support/headless_fixture.hpp"

#include <string>

namespace hb::testing {

struct Game {
  // Started, with the colours the title screen leaves in force for the
  // rest of the run: blue background, black border.
  Game() {
    startUp(p);
    c.setColor(7, 1, 0);
  }

  // Destroyer steps finished when a wait between steps begins at time t:
  // the first step starts at 0, and each later one a period after the last.
  long stepsDoneAt(Time t) const { return t / p.pacing.stepPeriod + 1; }

  void pressDownArrowNow() {
    h.host.pressAt(c.now(), platform::kDownArrow);
    c.pauseFor(std::chrono::milliseconds(1)); // the press is read here
  }

  void placeSub(int k, int row, int col) {
    g.subRow[k] = wrap16(row);
    g.subCol[k] = wrap16(col);
  }

  // A charge already falling in slot j, the count of free slots kept right.
  void putCharge(int j, int row, int col) {
    if (g.chargeRow[j] == 1)
      g.freeCharges = wrap16(g.freeCharges - 1);
    g.chargeRow[j] = wrap16(row);
    g.chargeCol[j] = wrap16(col);
  }

  std::string text(int row, int first, int last) const {
    return h.rowText(row, first, last);
  }

  HeadlessConsole h;
  GameContext p{h.console};
  Console &c = p.console;
  GameState &g = p.state;
};

} // namespace hb::testing
