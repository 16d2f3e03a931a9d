// The top-level loop: the front end once, then one game after another until
// the player declines another.
#include "screens/top_level.hpp"

#include "game/play_field.hpp"
#include "game/start_up.hpp"
#include "screens/end_of_game.hpp"
#include "screens/front_end.hpp"

namespace hb {

namespace {
bool isNo(const std::string &answer) { return answer == "n" || answer == "N"; }
} // namespace

void quitProgram(GameContext &p) {
  Console &c = p.console;
  c.serviceTrap();
  c.clearScreen();
  c.serviceTrap();
  c.showKeyLabels();
  c.serviceTrap();
  c.endProgram();
}

void runProgram(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  startUp(p);
  c.serviceTrap();
  runFrontEnd(p);
  c.serviceTrap();
  if (p.challenge)
    seedFromChallenge(p);
  else
    seedFromClock(p);
  c.serviceTrap();
  g.answer = "Y";
  for (;;) {
    c.serviceTrap();
    if (isNo(g.answer))
      break;
    c.serviceTrap();
    setUpGame(p);
    c.serviceTrap();
    runPasses(p);
    c.serviceTrap();
    endOfGame(p);
  }
  c.serviceTrap();
  quitProgram(p);
}

} // namespace hb
