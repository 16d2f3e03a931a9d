// Start-up: the console brought up, the fixed part of GameState and the
// tables filled; and the single seeding of the random source.
#include "game/start_up.hpp"

namespace hb {

namespace {
// bonusTarget(5) = 50 x 5 - 50; each later entry adds 10 x n.
void fillBonusTargets(GameState &g) {
  g.bonusTarget[g.firstBonusPass] = wrap16(50 * g.firstBonusPass - 50);
  for (int n = g.firstBonusPass + 1; n <= 25; ++n)
    g.bonusTarget[n] = wrap16(g.bonusTarget[n - 1] + 10 * n);
}
} // namespace

void startUp(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  c.openConsole();
  c.serviceTrap();
  c.setTextMode80();
  c.serviceTrap();
  c.moveCursor(1, 1);
  c.setCursorVisible(false);
  c.serviceTrap();
  c.hideKeyLabels();
  c.serviceTrap();
  g.shipRow = 1;
  g.bottomRow = 25;
  g.subTopRow = 4;
  g.firstBonusPass = 5;
  c.serviceTrap();
  fillBonusTargets(g);
  c.serviceTrap();
  p.sprites = buildSpriteSet();
  g.subMaxCol = wrap16(79 - kSubWidth);
  c.serviceTrap();
  p.explosion = buildExplosionTable();
  p.debris = buildDebrisTable();
}

// The seconds of the clock seed the random source, once per run.
void seedFromClock(GameContext &p) {
  Console &c = p.console;
  c.serviceTrap();
  const std::string time = c.timeOfDay();
  c.serviceTrap();
  const std::string seconds = time.substr(time.size() - 2);
  const int n = (seconds[0] - '0') * 10 + (seconds[1] - '0');
  c.serviceTrap();
  c.seedRandom(wrap16(n));
}

void seedFromChallenge(GameContext &p) {
  Console &c = p.console;
  c.serviceTrap();
  c.setRandomState(p.challenge.value_or(0));
}

} // namespace hb
