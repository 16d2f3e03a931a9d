// The whole program on the headless console: title, question, one game,
// the play-again question, a second game, and the way out.
#include "game/start_up.hpp"
#include "platform/key_events.hpp"
#include "screens/top_level.hpp"
#include "tests/support/headless_fixture.hpp"
#include "tests/support/screen_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using hb::testing::HeadlessConsole;

struct Snapshot {
  hb::Time at;
  std::optional<hb::Cells> cells;
};

TEST(ProgramFlow, TitleQuestionTwoGamesAndQuit) {
  HeadlessConsole h({9, 30, 17, 0});
  hb::GameContext p(h.console);
  // A game without a charge lasts 304 steps of about 110 ms: 33.4 s.
  h.host.typeAt(0s, "x");  // ends the title animation after its first step
  h.host.typeAt(2s, "n");  // no instructions
  h.host.typeAt(40s, "y"); // play again
  h.host.typeAt(80s, "n"); // and stop
  Snapshot atQuestion{39s, {}}, inSecondGame{45s, {}}, afterSecond{79s, {}};
  h.host.onWait = [&](hb::Time t) {
    for (Snapshot *s : {&atQuestion, &inSecondGame, &afterSecond})
      if (!s->cells && t >= s->at)
        s->cells = h.console.cells();
  };
  try {
    hb::runProgram(p);
    FAIL() << "the program returned";
  } catch (const hb::ProgramEnd &end) {
    EXPECT_EQ(end.status, 0);
  }
  ASSERT_TRUE(atQuestion.cells && inSecondGame.cells && afterSecond.cells);
  const std::string line = "score= 0  high score= 0  PLAY AGAIN [y/n]";
  EXPECT_EQ(hb::testing::rowText(*atQuestion.cells, 1, 20, 19 + 41), line);
  // The second game started at once, without the title or the question.
  EXPECT_EQ(hb::testing::rowText(*inSecondGame.cells, 1, 70, 75), " 1  0 ");
  EXPECT_EQ(hb::testing::rowText(*afterSecond.cells, 1, 20, 19 + 41), line);
  EXPECT_EQ(p.state.pass, 5);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(h.rowText(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(h.attributeAt(10, 10), 23);
}

// At PLAY AGAIN "n" and "N" both end the program, at once and well; "y"
// and "Y" both play another game (here ended by an "n" later).
TEST(ProgramFlow, EitherCaseOfTheAnswerAtPlayAgainIsTaken) {
  const struct {
    const char *answer;
    bool playsAgain;
  } cases[] = {{"n", false}, {"N", false}, {"y", true}, {"Y", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    HeadlessConsole h({9, 30, 17, 0});
    hb::GameContext p(h.console);
    h.host.typeAt(0s, "x");
    h.host.typeAt(2s, "n");
    h.host.typeAt(40s, c.answer); // a scoreless game is over by 36 s
    h.host.typeAt(80s, "n");
    int endLines = 0;
    bool shown = false;
    h.host.onWait = [&](hb::Time) {
      const bool now =
          h.rowText(1).find("PLAY AGAIN [y/n]") != std::string::npos;
      endLines += now && !shown ? 1 : 0;
      shown = now;
    };
    try {
      hb::runProgram(p);
      FAIL() << "the program returned";
    } catch (const hb::ProgramEnd &end) {
      EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(endLines, c.playsAgain ? 2 : 1);
    EXPECT_EQ(h.host.now() < hb::Time(60s), !c.playsAgain)
        << "ended at " << std::chrono::duration<double>(h.host.now()).count()
        << " s";
  }
}

TEST(ProgramFlow, TheSecondsOfTheClockWhenTheFrontEndEndsSeedTheGame) {
  // Two runs whose front ends end at different seconds place the
  // submarines differently; runs ending at the same second place them alike.
  const auto placement = [](hb::platform::WallTime start) {
    HeadlessConsole h(start);
    hb::GameContext p(h.console);
    h.host.typeAt(0s, "x");
    h.host.typeAt(2s, "n");
    h.host.typeAt(40s, "n");
    try {
      hb::runProgram(p);
    } catch (const hb::ProgramEnd &) {
    }
    return std::make_pair(p.state.subRow, p.state.subCol);
  };
  EXPECT_EQ(placement({9, 0, 10, 0}), placement({9, 0, 10, 0}));
  EXPECT_NE(placement({9, 0, 10, 0}), placement({9, 0, 11, 0}));
}

// The random source is seeded once per run, when the front end ends, not
// once per game: the second game goes on with the draws where the first
// left them, whenever the player answers the question.
TEST(ProgramFlow, TheSecondGameIsTheSameWheneverItIsBegun) {
  const auto secondGame = [](hb::Time answeredAt) {
    HeadlessConsole h({9, 0, 0, 0});
    hb::GameContext p(h.console);
    h.host.typeAt(0s, "x");
    h.host.typeAt(2s, "n");
    h.host.typeAt(answeredAt, "y");
    h.host.typeAt(answeredAt + 40s, "n");
    Snapshot early{answeredAt + 3050ms, {}};
    h.host.onWait = [&](hb::Time t) {
      if (!early.cells && t >= early.at)
        early.cells = h.console.cells();
    };
    try {
      hb::runProgram(p);
    } catch (const hb::ProgramEnd &) {
    }
    return early.cells ? hb::testing::screenText(*early.cells)
                       : hb::testing::Screen{};
  };
  const hb::testing::Screen at40 = secondGame(40s);
  ASSERT_FALSE(at40.empty());
  // 9:00:41 and 9:00:47: other seconds of the clock.
  EXPECT_EQ(secondGame(41s), at40);
  EXPECT_EQ(secondGame(47s), at40);
}

// A gamepad plays the whole program: each button is taken as the key it
// is at that moment, a question's answer while the program says it asks one.
TEST(ProgramFlow, AGamepadPlaysTitleQuestionTwoGamesAndQuits) {
  using hb::pc::PadButton;
  HeadlessConsole h({9, 30, 17, 0});
  hb::GameContext p(h.console);
  struct Press {
    hb::Time at;
    hb::pc::PadButton button;
    bool done = false;
  } presses[] = {
      {0s, hb::pc::PadButton::start},  // ends the title animation
      {2s, hb::pc::PadButton::east},   // no instructions
      {5s, hb::pc::PadButton::south},  // a charge
      {8s, hb::pc::PadButton::back},   // pause
      {9s, hb::pc::PadButton::start},  // and on
      {45s, hb::pc::PadButton::south}, // play again
      {85s, hb::pc::PadButton::east},  // and stop
  };
  std::optional<int> freeAfterDrop;
  bool pausedAt8 = false; // between the back button and Start
  Snapshot inSecondGame{50s, {}};
  h.host.onWait = [&](hb::Time t) {
    for (Press &press : presses)
      if (!press.done && t >= press.at) {
        press.done = true;
        const auto event = hb::platform::inputEventFor(
            hb::pc::mapPadButton(press.button, h.display.question));
        if (event)
          h.host.at(t, *event);
      }
    if (!freeAfterDrop && t >= 6s)
      freeAfterDrop = p.state.freeCharges;
    if (t >= 8s && t < 9s && h.console.paused())
      pausedAt8 = true;
    if (!inSecondGame.cells && t >= inSecondGame.at)
      inSecondGame.cells = h.console.cells();
  };
  try {
    hb::runProgram(p);
    FAIL() << "the program returned";
  } catch (const hb::ProgramEnd &end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(freeAfterDrop, 3);
  EXPECT_TRUE(pausedAt8);
  ASSERT_TRUE(inSecondGame.cells);
  EXPECT_EQ(hb::testing::rowText(*inSecondGame.cells, 1, 70, 75), " 1  0 ");
  for (const Press &press : presses)
    EXPECT_TRUE(press.done);
}

TEST(QuitProgram, ClearsShowsTheLabelsAndEndsWithStatusZero) {
  HeadlessConsole h;
  hb::GameContext p(h.console);
  hb::startUp(p);
  h.console.setColor(7, 1, 0);
  h.console.moveCursor(1, 20);
  h.console.writeText("score= 0");
  try {
    hb::quitProgram(p);
    FAIL() << "quitProgram returned";
  } catch (const hb::ProgramEnd &end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.message.empty());
  }
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(h.rowText(row), std::string(80, ' ')) << "row " << row;
  // The labels shown by the quit are hidden again by the end of the program.
  EXPECT_FALSE(h.console.keyLabelsShown());
  EXPECT_EQ(h.rowText(25), std::string(80, '\0'));
  EXPECT_EQ(h.attributeAt(12, 40), 23);
  EXPECT_TRUE(h.console.cursorVisible());
}

} // namespace
