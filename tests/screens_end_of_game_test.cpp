// The end-of-game line, the best score of the run and the play-again wait.
#include "game/start_up.hpp"
#include "screens/end_of_game.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::platform::KeyPress;
using hb::testing::HeadlessConsole;

struct EndOfGame : ::testing::Test {
  EndOfGame() : p(h.console) {
    hb::startUp(p);
    h.console.setColor(7, 1, 0);
    h.console.clearScreen();
  }
  HeadlessConsole h;
  hb::GameContext p;
};

TEST_F(EndOfGame, LineShowsScoreAndBestFromColumn20) {
  const struct {
    int score, best, bestAfter;
    const char *line;
  } cases[] = {
      {0, 0, 0, "score= 0  high score= 0  PLAY AGAIN [y/n]"},
      {35, 120, 120, "score= 35  high score= 120  PLAY AGAIN [y/n]"},
      {150, 120, 150, "score= 150  high score= 150  PLAY AGAIN [y/n]"},
      {32767, 32767, 32767,
       "score= 32767  high score= 32767  PLAY AGAIN [y/n]"},
  };
  for (const auto &c : cases) {
    p.state.score = static_cast<hb::Int16>(c.score);
    p.state.highScore = static_cast<hb::Int16>(c.best);
    h.host.typeAt(h.console.now(), "y");
    hb::endOfGame(p);
    const std::string line = c.line;
    EXPECT_EQ(h.rowText(1, 20, 19 + static_cast<int>(line.size())), line);
    EXPECT_EQ(h.rowText(1, 1, 19), std::string(19, ' '));
    EXPECT_EQ(p.state.highScore, c.bestAfter);
    EXPECT_EQ(h.attributeAt(1, 20), 23);
  }
}

TEST_F(EndOfGame, OnlyTheFourAnswersEndTheWait) {
  const hb::Time t0 = h.console.now();
  h.host.typeAt(t0 + 10ms, "x");
  h.host.pressAt(t0 + 20ms, KeyPress{0, 72}); // an arrow key
  h.host.pressAt(t0 + 30ms, KeyPress{0, 59}); // F1
  h.host.typeAt(t0 + 40ms, "\r ");
  h.host.typeAt(t0 + 50ms, "N");
  h.host.typeAt(t0 + 60ms, "y");
  hb::endOfGame(p);
  EXPECT_EQ(p.state.answer, "N");
  EXPECT_GE(h.console.now(), t0 + 50ms);
  EXPECT_EQ(h.console.readKey(), "y")
      << "the wait took exactly up to its answer";
}

// The display is told of the question while the line waits for its answer,
// and of its end once answered: the pads' buttons and the page's answer
// buttons go by that.
TEST_F(EndOfGame, TheDisplayIsToldOfTheQuestionWhileItWaits) {
  std::vector<bool> asked;
  h.host.onWait = [&](hb::Time) { asked.push_back(h.display.question); };
  const hb::Time t0 = h.console.now();
  h.host.typeAt(t0 + 200ms, "x");
  h.host.typeAt(t0 + 400ms, "n");
  hb::endOfGame(p);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(std::count(asked.begin(), asked.end(), false), 0)
      << "a wait of the line without the question";
  EXPECT_FALSE(h.display.question) << "still asked once answered";
}

TEST_F(EndOfGame, KeysTypedDuringPlayAnswerInOrder) {
  h.host.typeAt(h.console.now(), "qzYn");
  h.console.pauseFor(1ms); // the keys arrive while the game still runs
  hb::endOfGame(p);
  EXPECT_EQ(p.state.answer, "Y");
  EXPECT_EQ(h.console.readKey(), "n");
}

TEST_F(EndOfGame, WaitingForAKeyDoesNotSpin) {
  h.host.typeAt(h.console.now() + 5s, "n");
  const long waitsBefore = h.host.waits();
  hb::endOfGame(p);
  const long waits = h.host.waits() - waitsBefore;
  // A poll loop that waits between polls wakes about once per idle period;
  // one that spins would make no waits at all.
  const long periods = 5s / hb::Console::kIdlePoll;
  EXPECT_GE(waits, periods / 2);
  EXPECT_LE(waits, periods * 2);
}

// The trap is served as soon as the press comes, even while the wait for a
// key idles; whatever the handler leaves on the line is written over at the
// next poll.
TEST_F(EndOfGame, ADownArrowIsServedByTheTrapWhileItWaits) {
  int served = 0;
  hb::Time servedAt{};
  h.console.setDownArrowHandler([&] {
    ++served;
    servedAt = h.console.now();
    h.console.moveCursor(1, 20);
    h.console.writeText("XXXXXXXX");
  });
  h.console.downArrowTrapOn();
  const hb::Time t0 = h.console.now();
  h.host.pressAt(t0 + 10ms, hb::platform::kDownArrow);
  std::string lineAfterHandler;
  h.host.onWait = [&](hb::Time) {
    if (served == 1 && lineAfterHandler.empty())
      lineAfterHandler = h.rowText(1, 20, 27);
  };
  h.host.typeAt(t0 + 100ms, "n");
  hb::endOfGame(p);
  EXPECT_EQ(served, 1);
  EXPECT_EQ(servedAt, t0 + 10ms);
  EXPECT_EQ(lineAfterHandler, "score= 0");
  EXPECT_EQ(p.state.answer, "n");
}

} // namespace
