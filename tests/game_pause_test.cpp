// The Pause key in play, on the headless console: the game holds where it
// stands, the key that ends the pause is used up, the mark is the
// display's alone, and afterwards the game goes on with no catch-up.
#include "tests/support/game_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using hb::platform::InputEvent;
using hb::testing::Game;

const InputEvent kPause{InputEvent::Kind::pauseKey, {}, 0};

struct StepCounter : hb::GameObserver {
  void stepEnded() override { ++steps; }
  long steps = 0;
};

// A game paused from 2 s to 12 s on the host's clock, ended by the key
// `resume`; the steps counted on the host's clock.
struct PausedGame {
  explicit PausedGame(hb::platform::KeyPress resume) {
    t.p.observer = &counter;
    setUpGame(t.p);
    t.h.host.at(2s, kPause);
    t.h.host.pressAt(12s, resume);
    t.h.host.onWait = [this](hb::Time hostNow) {
      if (t.c.paused()) {
        stepsWhilePaused.push_back(counter.steps);
        if (!markSeen)
          cellsAtPause = t.c.cells();
        cellsChanged |= t.c.cells() != cellsAtPause;
        markSeen |= t.h.display.pauseMark;
        pendingWhilePaused |= t.c.trapPending();
        heard |= !t.h.audio.tones.empty();
      } else if (markSeen && !resumedAt) {
        resumedAt = hostNow;
        stepsAtResume = counter.steps;
        markAfter = t.h.display.pauseMark;
      }
      if (hostNow >= 14s)
        throw std::runtime_error("enough");
    };
    EXPECT_THROW(runPasses(t.p), std::runtime_error);
  }
  Game t;
  StepCounter counter;
  std::vector<long> stepsWhilePaused;
  hb::Cells cellsAtPause{};
  bool cellsChanged = false, markSeen = false, markAfter = true;
  bool pendingWhilePaused = false, heard = false;
  std::optional<hb::Time> resumedAt;
  long stepsAtResume = 0;
};

TEST(Pause, PlayHoldsWhilePausedAndGoesOnWithoutCatchingUp) {
  PausedGame run(hb::platform::KeyPress{'x', 0});
  ASSERT_TRUE(run.markSeen) << "never paused";
  ASSERT_FALSE(run.stepsWhilePaused.empty());
  EXPECT_EQ(run.stepsWhilePaused.front(), run.stepsWhilePaused.back())
      << "steps went on while paused";
  EXPECT_FALSE(run.cellsChanged) << "the screen changed while paused";
  EXPECT_FALSE(run.markAfter) << "the mark stayed after the pause";
  ASSERT_TRUE(run.resumedAt);
  EXPECT_EQ(*run.resumedAt, 12s);
  // The console's clock left the ten seconds out: no step was made up.
  EXPECT_EQ(run.t.h.host.now() - run.t.c.now(), 10s);
  EXPECT_EQ(run.counter.steps, run.t.stepsDoneAt(run.t.c.now()));
  // The key that ended it reached neither the queue nor anything else.
  EXPECT_EQ(run.t.c.queuedKeys(), 0u);
}

TEST(Pause, TheDownArrowThatEndsAPauseDropsNoCharge) {
  PausedGame run(hb::platform::kDownArrow);
  ASSERT_TRUE(run.markSeen);
  EXPECT_EQ(run.t.g.freeCharges, 4) << "the key that ended the pause dropped";
  EXPECT_FALSE(run.t.c.trapPending());
  EXPECT_FALSE(run.pendingWhilePaused);
}

// The mark is in no cell: neither the console's nor those the display was
// last given.
TEST(Pause, TheMarkIsTheDisplaysOwn) {
  hb::testing::HeadlessConsole h;
  hb::Console &c = h.console;
  c.moveCursor(25, 30);
  c.writeText("bottom row");
  c.pauseFor(20ms);
  const hb::Cells before = c.cells();
  const hb::Cells shown = h.display.last;
  h.host.at(c.now() + 10ms, kPause);
  h.host.typeAt(c.now() + 5s, "a");
  bool markWhilePaused = false;
  h.host.onWait = [&](hb::Time) {
    if (c.paused()) {
      markWhilePaused = h.display.pauseMark;
      EXPECT_EQ(c.cells(), before);
      EXPECT_EQ(h.display.last, shown);
      EXPECT_EQ(c.charAt(25, 30), 'b');
    }
  };
  c.pauseFor(1s);
  EXPECT_TRUE(markWhilePaused);
  EXPECT_FALSE(h.display.pauseMark);
  EXPECT_FALSE(c.paused());
  EXPECT_EQ(c.readKey(), "") << "the key that ended the pause was queued";
}

// A pause inside a tone's wait: no tone sounds while paused; afterwards the
// rest of the tone and the one waiting for it go on where they stood.
TEST(Pause, TheSpeakerIsSilentWhilePausedAndGoesOnAfter) {
  hb::testing::HeadlessConsole h;
  hb::Console &c = h.console;
  struct : hb::platform::Audio {
    void play(const hb::platform::ToneSegment &tone) override {
      played.push_back(tone);
      EXPECT_FALSE(suspended) << "a tone handed over while paused";
    }
    void silence(hb::Time) override {}
    void suspend() override { suspended = true; }
    void resume() override { suspended = false; }
    std::vector<hb::platform::ToneSegment> played;
    bool suspended = false;
  } audio;
  hb::Console console(h.host, h.display, audio);
  console.openConsole();
  const hb::Time t0 = console.now();
  console.tone(37, 3); // 164.8 ms
  h.host.at(h.host.now() + 100ms, kPause);
  h.host.typeAt(h.host.now() + 3s, "a");
  bool suspendedWhilePaused = false;
  h.host.onWait = [&](hb::Time) {
    if (console.paused())
      suspendedWhilePaused = audio.suspended;
  };
  console.tone(70, 4);
  EXPECT_TRUE(suspendedWhilePaused);
  EXPECT_FALSE(audio.suspended);
  // The wait lasted the first tone on the console's clock, not the pause.
  EXPECT_EQ(console.now() - t0, audio.played[0].end - audio.played[0].start);
  ASSERT_EQ(audio.played.size(), 4u);
  const auto &rest = audio.played[2];
  EXPECT_EQ(rest.start, t0 + 100ms);
  EXPECT_EQ(rest.end, audio.played[0].end);
  EXPECT_EQ(rest.frequencyHz, audio.played[0].frequencyHz);
  // The waiting tone again, as it was.
  EXPECT_EQ(audio.played[3].start, audio.played[1].start);
  EXPECT_EQ(audio.played[3].end, audio.played[1].end);
  EXPECT_EQ(audio.played[3].frequencyHz, audio.played[1].frequencyHz);
  (void)c;
}

// The break ends a pause and counts as a break; a second key while paused
// is the one that ends it, the Pause key itself is not.
TEST(Pause, BreakEndsThePauseAndASecondPauseKeyDoesNot) {
  hb::testing::HeadlessConsole h;
  hb::Console &c = h.console;
  h.host.at(10ms, kPause);
  h.host.at(1s, kPause);
  h.host.at(2s, InputEvent{InputEvent::Kind::breakKey, {}, 0});
  bool pausedAfterSecondKey = false;
  h.host.onWait = [&](hb::Time t) {
    if (t >= 1s && t < 2s)
      pausedAfterSecondKey = c.paused();
  };
  c.pauseFor(100ms);
  EXPECT_TRUE(pausedAfterSecondKey);
  EXPECT_FALSE(c.paused());
  EXPECT_EQ(c.readKey(), std::string(1, '\x03'));
}

} // namespace
