// The play field, the destroyer and its passes, and the pace of play.
#include "game/play_field.hpp"

#include "game/charge_slots.hpp"
#include "game/charges.hpp"
#include "game/submarines.hpp"

namespace hb {

namespace {

// The steady beat of the destroyer. The next step is due one period after
// the last was due; after a step that ran long (a hit effect) the beat starts
// again from the moment it ended, with a whole period before the next step,
// instead of racing through the steps it held up. While waiting, the
// terminal keeps showing the step as it stood after its submarine phase,
// destroyer and all, and a press is served as it comes.
class StepBeat {
public:
  explicit StepBeat(GameContext &p) : p_(p) {}

  void waitForNextStep() {
    Console &c = p_.console;
    if (!started_) {
      started_ = true;
      due_ = c.now() + p_.pacing.stepPeriod;
      return;
    }
    if (c.now() > due_)
      due_ = c.now() + p_.pacing.stepPeriod;
    if (p_.pacing.pressesServedBetweenSteps)
      c.waitServingTrap(due_, Show::staged);
    else
      c.waitUntil(due_, Show::staged);
    due_ += p_.pacing.stepPeriod;
  }

private:
  GameContext &p_;
  bool started_ = false;
  Time due_{};
};

bool passIsPlayed(const GameState &g) {
  return g.bonusTarget[g.pass] <= g.score && g.pass < 25;
}

} // namespace

void setUpGame(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  c.setColor(7);
  c.clearScreen();
  c.serviceTrap();
  c.setColor(1);
  c.moveCursor(g.shipRow, 1);
  for (int n = 0; n < 80; ++n) {
    c.serviceTrap();
    c.writeText(p.sprites.blankGlyph);
  }
  c.setColor(7);
  c.serviceTrap();
  // From here until the counters are set no press may be served, so that
  // the free slots and freeCharges agree from the start.
  resetCharges(p);
  placeSubmarines(p);
  c.downArrowTrapOn();
  g.freeCharges = 4;
  g.score = 0;
  g.pass = 1;
  g.driftCountdown = wrap16(80 * g.firstBonusPass - 79);
  c.serviceTrap();
  c.setDownArrowHandler([&p] { DropTrap(p); });
}

void runPasses(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  StepBeat beat(p);
  for (;;) {
    c.serviceTrap();
    if (!passIsPlayed(g))
      return;
    c.serviceTrap();
    g.shipCol = wrap16(80 - static_cast<int>(p.sprites.shipGlyph.size()) + 1);
    c.serviceTrap();
    for (;;) {
      c.serviceTrap();
      if (g.shipCol == 0)
        break;
      beat.waitForNextStep();
      destroyerStep(p);
    }
    c.serviceTrap();
    g.pass = wrap16(g.pass + 1);
  }
}

void destroyerStep(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  c.setColor(6, 1, 0);
  c.serviceTrap();
  c.moveCursor(1, 1);
  c.writeText(g.bonusTarget[g.pass + 1] > g.score ? "[" : " ");
  c.serviceTrap();
  c.moveCursor(1, 70);
  c.writeNumber(g.pass);
  c.writeNumber(g.score);
  c.serviceTrap();
  c.moveCursor(g.shipRow, g.shipCol);
  c.writeText(p.sprites.shipGlyph);
  c.serviceTrap();
  c.setColor(7);
  c.serviceTrap();
  g.trailToggle = wrap16(~g.trailToggle);
  c.serviceTrap();
  stepCharges(p);
  c.serviceTrap();
  stepSubmarines(p);
  // What the terminal shows until the next step: everything drawn.
  c.stageFrame();
  c.serviceTrap();
  if (g.driftCountdown != 0)
    g.driftCountdown = wrap16(g.driftCountdown - 1);
  else
    rollDrift(p);
  c.serviceTrap();
  c.setColor(1);
  c.moveCursor(g.shipRow, g.shipCol);
  c.writeText(p.sprites.shipBlank);
  c.setColor(7);
  c.serviceTrap();
  g.shipCol = wrap16(g.shipCol - 1);
  if (p.observer)
    p.observer->stepEnded();
}

// The drift comes more often in later passes: the countdown is drawn from a
// range that shrinks with the pass number.
void rollDrift(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  const int passesEarned = g.pass - g.firstBonusPass + 1;
  g.driftCountdown = c.roundToInt(c.randomFraction() / passesEarned * 80);
  c.serviceTrap();
  g.driftSub = c.roundToInt(4 * c.randomFraction() + 1);
  c.serviceTrap();
  g.driftRows = c.roundToInt(6 * c.randomFraction() - 3);
}

} // namespace hb
