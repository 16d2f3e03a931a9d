// The break key (Ctrl-C) through the whole program on the headless console:
// one break at each place behaves as the console's break rule has it; a
// second one while the first is pending, or within a second of it, ends the
// program at once.
#include "screens/top_level.hpp"
#include "tests/support/headless_fixture.hpp"
#include "tests/support/screen_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::platform::InputEvent;
using hb::testing::HeadlessConsole;

const std::string kQuestion = "Do you wish to see instructions?[y/n]";
const std::string kEndLine = "PLAY AGAIN [y/n]";

struct Place {
  const char *name;
  // The keys that bring the program there, and when the break comes.
  const char *title, *question;
  hb::Time breakAt;
  // Whether the screen at breakAt + 1.5 s shows what one break leads to.
  bool (*afterOneBreak)(const HeadlessConsole &);
};

bool contains(const HeadlessConsole &h, const std::string &text) {
  return hb::testing::contains(hb::testing::screenText(h.console.cells()),
                               text);
}

// A game without a charge lasts 304 steps of about 110 ms: 33.4 s.
const Place kPlaces[] = {
    // Code 3 is a key like any other: the title ends, the question shows.
    {"title", "", "", 500ms,
     [](const HeadlessConsole &h) { return contains(h, kQuestion); }},
    // Not "n": the instructions open.
    {"question", "x", "", 2s,
     [](const HeadlessConsole &h) {
       return contains(h, "INSTRUCTIONS: Object of the game");
     }},
    // Nothing reads the flag in play: the destroyer sails on.
    {"play", "x", "n", 5s,
     [](const HeadlessConsole &h) {
       return h.rowText(1).find(" 1  0") != std::string::npos &&
              !contains(h, "*Break*");
     }},
    // Not an answer: the question stays.
    {"play again", "x", "n", 40s,
     [](const HeadlessConsole &h) {
       return contains(h, kEndLine) && !contains(h, "*Break*");
     }},
};

struct Stop {};

// The program from the start with the keys of `place` and breaks at the
// given times; returns how it ended, if it did before `stopAt`.
struct BreakRun {
  explicit BreakRun(const Place &place, std::vector<hb::Time> breaks,
                    hb::Time stopAt) {
    h.host.typeAt(0s, place.title);
    h.host.typeAt(1s, place.question);
    for (const hb::Time t : breaks)
      h.host.at(t, InputEvent{InputEvent::Kind::breakKey, {}, 0});
    h.host.onWait = [&, stopAt](hb::Time t) {
      if (t >= stopAt)
        throw Stop{};
    };
    try {
      hb::runProgram(p);
    } catch (const hb::ProgramEnd &e) {
      end = e;
      endedAt = h.console.now();
    } catch (const Stop &) {
    }
  }
  HeadlessConsole h;
  hb::GameContext p{h.console};
  std::optional<hb::ProgramEnd> end;
  hb::Time endedAt{};
};

TEST(Break, OneBreakAtEachPlaceIsTheKeyOrTheFlag) {
  for (const Place &place : kPlaces) {
    SCOPED_TRACE(place.name);
    BreakRun run(place, {place.breakAt}, place.breakAt + 1500ms);
    EXPECT_FALSE(run.end) << "ended: " << run.end->message;
    EXPECT_TRUE(place.afterOneBreak(run.h));
  }
}

TEST(Break, TwoBreaksWithinASecondEndTheProgramAtOnceAtEachPlace) {
  for (const Place &place : kPlaces) {
    for (const auto apart : {0ms, 300ms, 1000ms}) {
      SCOPED_TRACE(::testing::Message()
                   << place.name << ", " << apart.count() << " ms apart");
      const hb::Time second = place.breakAt + apart;
      BreakRun run(place, {place.breakAt, second}, second + 5s);
      ASSERT_TRUE(run.end) << "the program went on";
      EXPECT_EQ(run.end->status, 0);
      EXPECT_EQ(run.end->message, "*Break*");
      EXPECT_EQ(run.end->signal, 0);
      EXPECT_GE(run.endedAt, second);
      EXPECT_LT(run.endedAt, second + hb::Console::kIdlePoll + 1ms)
          << "not at once";
      // "*Break*" at the start of the line after the cursor's, as a break
      // in a tone writes it.
      EXPECT_TRUE(contains(run.h, "*Break*"));
      EXPECT_TRUE(run.h.console.cursorVisible());
    }
  }
}

// Two breaks further apart: in play the first is still pending, so the
// second ends the program; where the first was taken as a key, the second
// is one more key.
TEST(Break, ASecondBreakLaterEndsOnlyWhileTheFirstIsPending) {
  const Place &title = kPlaces[0];
  BreakRun atTitle(title, {title.breakAt, title.breakAt + 1500ms}, 5s);
  EXPECT_FALSE(atTitle.end);
  EXPECT_TRUE(contains(atTitle.h, "INSTRUCTIONS: Object of the game"))
      << "the second break answered the question";
  const Place &play = kPlaces[2];
  BreakRun inPlay(play, {play.breakAt, play.breakAt + 10s}, 20s);
  ASSERT_TRUE(inPlay.end);
  EXPECT_EQ(inPlay.end->message, "*Break*");
}

} // namespace
