// The front end on the headless console: the question over the mock-up, the
// three instruction pages, and which keys go where.
#include "screens/front_end.hpp"

#include "game/start_up.hpp"
#include "pc/cp437.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::platform::Cells;
using hb::platform::KeyPress;
using hb::platform::Time;
using hb::testing::HeadlessConsole;

using hb::pcText;

const std::string kQuestion = "Do you wish to see instructions?[y/n] ";
const std::string kContinue = "              (Press any key to continue)";

const std::vector<std::string> kPage1 = {
    "INSTRUCTIONS: Object of the game is to drop hull breakers from the "
    "destroyer",
    "at the top of the screen, and hit the submarines scattered below.",
    "",
    "The destroyer is above the waterline and moves toward the left. When it",
    "passes off the left side of the screen, it reappears on the right. The "
    "'2' at",
    "the top right tells what pass your on. The other number, where the '35' "
    "is,",
    "is your current score.",
    "",
    "There are 4 subs. While you move left, they move right, except one of "
    "them,",
    "which is always stationary.",
};
const std::vector<std::string> kPage2 = {
    "You drop a hull breaker by pressing the 'down arrow' [\x19] key.",
    "You can only drop 4 hull breakers at a time. That is, if 4 of them are",
    "currently floating down, you have to wait for one of them to hit a sub "
    "or",
    "reach the bottom of the screen before you will be able to drop another - "
    "so",
    "it's important to plan your drops carefully.",
    "",
    "Scoring - the deeper the sub, the more points you get when you hit it.",
    pcText("You get double points if you get a direct hit on the conning tower "
           "[╨]."),
    "",
    "When a sub is hit, it will reappear at some random location. Sometimes "
    "subs",
    "overlap - this gives you a chance to hit two with one charge.",
};
const std::vector<std::string> kPage3 = {
    "You get four passes across the screen with your destroyer. On the last",
    "pass, a '[' will appear at the upper left to alert you. If you manage to ",
    "accumulate at least 200 points before the destroyer reaches the '[', the "
    "'['",
    "will disappear and you will get a bonus pass. You may earn additional "
    "bonus",
    "passes, but it gets harder and harder. Whenever you fall behind the "
    "points",
    "needed for an additional pass, the '[' will reappear.",
};

// A screen as the mock-up leaves it, with `lines` written from row 10 down.
Cells mockUpWith(const std::vector<std::string> &lines) {
  Cells cells;
  cells.fill({32, 23});
  auto put = [&](int row, int column, const std::string &text, int attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[(row - 1) * 80 + column - 1 + i] = {
          static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)};
  };
  put(25, 1, std::string(80, '\0'), 23);
  put(1, 1, std::string(79, ' '), 17);
  put(1, 1, "[", 17);
  put(1, 20, "HULL BREAKER", 17);
  put(1, 60, pcText("═╧═≈≈   2  35"), 17);
  put(8, 6, pcText("───╨──"), 23);
  put(5, 42, pcText("───╨──"), 23);
  put(4, 30, pcText("∞"), 23);
  put(7, 58, pcText("∞"), 23);
  for (std::size_t i = 0; i < lines.size(); ++i)
    put(10 + int(i), 1, lines[i], 23);
  return cells;
}

std::vector<std::string> page(const std::vector<std::string> &lines) {
  std::vector<std::string> shown = lines;
  shown.push_back("");
  shown.push_back(kContinue);
  return shown;
}

// Where two screens differ, as "row,column" for a readable failure.
std::string firstDifference(const Cells &a, const Cells &b) {
  for (int i = 0; i < 2000; ++i)
    if (!(a[i] == b[i]))
      return std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1);
  return "";
}

// Runs the front end with a key waiting at the title, keeping the screen as
// it stood at the last wait of each whole second.
struct FrontEndRun {
  HeadlessConsole h;
  hb::GameContext p{h.console};
  std::map<long, Cells> screenAt; // by whole second
  FrontEndRun() {
    hb::startUp(p);
    h.host.typeAt(0ns, " ");
    h.host.idleLimit = 30s;
    h.host.onWait = [this](Time t) {
      screenAt[long(t / 1s)] = h.console.cells();
    };
  }
  void run() { hb::runFrontEnd(p); }
};

TEST(Instructions, TextsHaveTheirLengths) {
  const std::vector<std::size_t> page1 = {76, 65, 0, 71, 77, 75, 22, 0, 75, 27};
  const std::vector<std::size_t> page2 = {61, 70, 73, 75, 44, 0,
                                          70, 71, 0,  75, 61};
  const std::vector<std::size_t> page3 = {70, 73, 76, 75, 74, 53};
  for (std::size_t i = 0; i < kPage1.size(); ++i)
    EXPECT_EQ(kPage1[i].size(), page1[i]);
  for (std::size_t i = 0; i < kPage2.size(); ++i)
    EXPECT_EQ(kPage2[i].size(), page2[i]);
  for (std::size_t i = 0; i < kPage3.size(); ++i)
    EXPECT_EQ(kPage3[i].size(), page3[i]);
  EXPECT_EQ(kQuestion.size(), 38u);
  EXPECT_EQ(kContinue.size(), 41u);
}

// Title, question, "y", the three pages one key each, the question again,
// "n": every screen whole, cell by cell.
TEST(Instructions, PagesAndTheQuestionAgain) {
  FrontEndRun r;
  r.h.host.typeAt(1s, "y");
  r.h.host.typeAt(2s, "a");
  r.h.host.typeAt(3s, "b");
  r.h.host.typeAt(4s, "c");
  r.h.host.typeAt(5s, "n");
  r.run();

  const std::vector<Cells> expected = {
      mockUpWith({kQuestion}),  mockUpWith(page(kPage1)),
      mockUpWith(page(kPage2)), mockUpWith(page(kPage3)),
      mockUpWith({kQuestion}),
  };
  for (long second = 0; second < 5; ++second) {
    ASSERT_TRUE(r.screenAt.count(second)) << second;
    EXPECT_EQ(firstDifference(r.screenAt[second], expected[second]), "")
        << "screen before the key at " << second + 1 << " s";
  }
  EXPECT_EQ(firstDifference(r.h.console.cells(), expected[4]), "");
  EXPECT_GE(r.h.console.now(), 5s);
  EXPECT_LT(r.h.console.now(), 5s + 100ms);
  EXPECT_EQ(r.h.console.cursorRow(), 11);
  EXPECT_EQ(r.h.console.cursorColumn(), 1);
  EXPECT_EQ(r.h.console.currentAttribute(), 23);
}

// Every key but "n" and "N" shows the instructions, extended keys too; "n"
// and "N" end the front end at once.
TEST(Instructions, AnswersToTheQuestion) {
  struct Case {
    const char *name;
    KeyPress key;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"y", {'y', 0}, true},     {"Y", {'Y', 0}, true},
      {"digit", {'5', 0}, true}, {"Enter", {13, 0}, true},
      {"Escape", {27, 0}, true}, {"down arrow", {0, 80}, true},
      {"F1", {0, 59}, true},     {"n", {'n', 0}, false},
      {"N", {'N', 0}, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    FrontEndRun r;
    r.h.host.pressAt(1s, k.key);
    if (k.shows) {
      r.h.host.typeAt(2s, "abc");
      r.h.host.typeAt(3s, "N");
    }
    r.run();
    const Time left = k.shows ? 3s : 1s;
    EXPECT_GE(r.h.console.now(), left);
    EXPECT_LT(r.h.console.now(), left + 100ms);
    EXPECT_EQ(firstDifference(
                  r.screenAt[k.shows ? 1 : 0],
                  mockUpWith(k.shows ? page(kPage1) : std::vector{kQuestion})),
              "");
    EXPECT_EQ(firstDifference(r.h.console.cells(), mockUpWith({kQuestion})),
              "");
  }
}

// Nothing is drained after the title: keys typed ahead are taken one per
// wait, so the "n" of "yn" is page 1's key, not an answer.
TEST(Instructions, KeysTypedAheadServeTheNextWaits) {
  FrontEndRun r;
  r.h.host.typeAt(1s, "yn");
  r.h.host.typeAt(2s, "n");
  r.h.host.typeAt(3s, "n");
  r.h.host.typeAt(4s, "n");
  r.run();
  EXPECT_EQ(firstDifference(r.screenAt[1], mockUpWith(page(kPage2))), "");
  EXPECT_EQ(firstDifference(r.screenAt[2], mockUpWith(page(kPage3))), "");
  EXPECT_EQ(firstDifference(r.screenAt[3], mockUpWith({kQuestion})), "");
  EXPECT_GE(r.h.console.now(), 4s);
  EXPECT_LT(r.h.console.now(), 4s + 100ms);
}

// Keys pressed before and during the title are all used up by it.
TEST(Instructions, KeysFromTheTitleNeverReachTheQuestion) {
  FrontEndRun r;
  r.h.host.typeAt(0ns, "yYn"); // the first ends the title; all are drained
  r.h.host.typeAt(1s, "n");
  r.run();
  EXPECT_EQ(firstDifference(r.screenAt[0], mockUpWith({kQuestion})), "");
  EXPECT_GE(r.h.console.now(), 1s);
  EXPECT_LT(r.h.console.now(), 1s + 100ms);
}

// A watcher is told of the question and of each page once it stands whole
// on the screen, before its key is read: the page hangs what a tap does on
// these.
TEST(Instructions, TheWatcherIsToldOfTheQuestionAndEachPage) {
  struct Watcher : hb::GameObserver {
    const hb::Console *console = nullptr;
    std::vector<std::string> told;
    std::vector<Cells> screens;
    void instructionsQuestionShown() override { note("question"); }
    void instructionPageShown() override { note("page"); }
    void note(const char *what) {
      told.push_back(what);
      screens.push_back(console->cells());
    }
  };
  FrontEndRun r;
  Watcher watcher;
  watcher.console = &r.h.console;
  r.p.observer = &watcher;
  r.h.host.typeAt(1s, "y");
  r.h.host.typeAt(2s, "abc");
  r.h.host.typeAt(3s, "n");
  r.run();
  const std::vector<std::string> told = {"question", "page", "page", "page",
                                         "question"};
  EXPECT_EQ(watcher.told, told);
  const std::vector<Cells> expected = {
      mockUpWith({kQuestion}),  mockUpWith(page(kPage1)),
      mockUpWith(page(kPage2)), mockUpWith(page(kPage3)),
      mockUpWith({kQuestion}),
  };
  ASSERT_EQ(watcher.screens.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(firstDifference(watcher.screens[i], expected[i]), "") << i;
}

// The display is told of the yes-or-no question exactly while it waits for
// its key, and of its end before the pages: the pads' buttons and the
// page's answer buttons go by that.
TEST(Instructions, TheDisplayIsToldOfTheQuestionWhileItWaits) {
  FrontEndRun r;
  int asked = 0, notAsked = 0;
  r.h.host.onWait = [&](Time) {
    const bool shown = r.h.rowText(10, 1, 38) == kQuestion;
    EXPECT_EQ(r.h.display.question, shown) << r.h.rowText(10);
    ++(r.h.display.question ? asked : notAsked);
  };
  r.h.host.typeAt(1s, "y");
  r.h.host.typeAt(2s, "abc");
  r.h.host.typeAt(3s, "n");
  r.run();
  EXPECT_GT(asked, 0);
  EXPECT_GT(notAsked, 0);
  EXPECT_FALSE(r.h.display.question) << "still asked once answered";
}

} // namespace
