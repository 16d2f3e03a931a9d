#include "screens/end_of_game.hpp"

namespace hb {

namespace {
bool isAnswer(const std::string &key) {
  return key == "y" || key == "Y" || key == "n" || key == "N";
}
} // namespace

// The line is written again before every poll of the keyboard; only y, Y, n
// or N end the wait.
void endOfGame(GameContext &p) {
  Console &c = p.console;
  GameState &g = p.state;
  c.serviceTrap();
  if (g.highScore < g.score)
    g.highScore = g.score;
  for (;;) {
    c.serviceTrap();
    c.moveCursor(1, 20);
    c.serviceTrap();
    c.writeText("score=");
    c.writeNumber(g.score);
    c.writeText(" high score=");
    c.writeNumber(g.highScore);
    c.writeText(" PLAY AGAIN [y/n]");
    if (p.observer)
      p.observer->endOfGameShown();
    c.serviceTrap();
    c.setQuestionAsked(true);
    g.answer = c.readKey();
    c.serviceTrap();
    if (isAnswer(g.answer)) {
      c.setQuestionAsked(false);
      return;
    }
  }
}

} // namespace hb
