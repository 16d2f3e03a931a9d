// The play field, the destroyer's steps and passes, the pace between steps
// and the drift draw.
#include "tests/support/game_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using hb::Int16;
using hb::pcText;
using hb::testing::Game;
using hb::testing::rowText;

// Keeps the submarines away from the destroyer's first columns, so that no
// charge dropped there hits one in the steps a test plays.
void clearColumn40(Game &t) {
  t.placeSub(1, 12, 1);
  for (int k = 2; k <= 4; ++k)
    t.placeSub(k, 5 * k, 41);
}

constexpr int kBlueOnBlue = 0x11, kBrownOnBlue = 0x16, kWhiteOnBlue = 0x17;

TEST(SetUpGame, ClearsTheSeaDrawsTheWaterlineAndArmsTheTrap) {
  Game t;
  setUpGame(t.p);
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(t.c.cell(1, col).code, ' ');
    EXPECT_EQ(t.c.cell(1, col).attribute, kBlueOnBlue) << col;
  }
  EXPECT_EQ(t.c.cell(12, 40).attribute, kWhiteOnBlue);
  EXPECT_EQ(t.c.charAt(25, 1), 0);
  EXPECT_EQ(t.c.currentAttribute(), kWhiteOnBlue);
  EXPECT_EQ(t.g.pass, 1);
  EXPECT_EQ(t.g.score, 0);
  EXPECT_EQ(t.g.freeCharges, 4);
  EXPECT_EQ(t.g.driftCountdown, 321);
  for (int j = 0; j <= 4; ++j)
    EXPECT_EQ(t.g.chargeRow[j], 1);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GE(t.g.subCol[k], 1);
    EXPECT_LE(t.g.subCol[k], 74);
    EXPECT_GE(t.g.subRow[k], 4);
    EXPECT_LE(t.g.subRow[k], 25);
  }
  EXPECT_EQ(t.c.trapState(), hb::Console::TrapState::on);
  t.g.shipCol = 33;
  t.pressDownArrowNow();
  t.c.serviceTrap();
  EXPECT_EQ(t.g.chargeRow[4], 2);
  EXPECT_EQ(t.g.chargeCol[4], 33);
}

// The end of the last game left the trap on with a press waiting and most
// slots taken: none of it reaches the new game.
TEST(SetUpGame, WhatTheLastGameLeftDoesNotReachTheNewOne) {
  Game t;
  setUpGame(t.p);
  t.putCharge(4, 20, 5);
  t.putCharge(3, 12, 9);
  t.putCharge(2, 3, 40);
  t.pressDownArrowNow();
  ASSERT_TRUE(t.c.trapPending());
  setUpGame(t.p);
  for (int j = 0; j <= 4; ++j)
    EXPECT_EQ(t.g.chargeRow[j], 1) << j;
  EXPECT_EQ(t.g.freeCharges, 4);
  EXPECT_EQ(t.c.trapState(), hb::Console::TrapState::on);
  EXPECT_FALSE(t.c.trapPending());
}

// Between steps the terminal shows the step as drawn, destroyer included,
// while the console's own cells already have the destroyer erased.
TEST(RunPasses, AFourPassGameIs304PacedStepsWithoutADrift) {
  Game t;
  setUpGame(t.p);
  const auto randomBefore = t.c.randomState();
  const std::string ship = t.p.sprites.shipGlyph;
  long stepWaits = 0, destroyerShown = 0;
  std::string firstStatus, firstShip;
  int firstShipAttribute = 0, firstStatusAttribute = 0;
  t.h.host.onWait = [&](hb::Time now) {
    ++stepWaits;
    const auto &shown = t.h.display.last;
    // The column of the step just done; a new pass has begun at 76.
    const int col = t.g.shipCol == 76 ? 1 : t.g.shipCol + 1;
    if (rowText(shown, 1, col, col + 4) == ship &&
        t.text(1, col, col + 4) == "     ")
      ++destroyerShown;
    if (now == hb::Time{0}) {
      firstStatus = rowText(shown, 1, 70, 75);
      firstShip = rowText(shown, 1, 76, 80);
      firstStatusAttribute = shown[70 - 1].attribute;
      firstShipAttribute = shown[80 - 1].attribute;
    }
  };
  runPasses(t.p);
  EXPECT_EQ(t.g.pass, 5);
  EXPECT_EQ(t.g.shipCol, 0);
  EXPECT_EQ(t.c.now(), 303 * t.p.pacing.stepPeriod);
  EXPECT_EQ(stepWaits, 303);
  EXPECT_EQ(destroyerShown, 303);
  EXPECT_EQ(firstStatus, " 1  0 ");
  EXPECT_EQ(firstShip, ship);
  EXPECT_EQ(firstStatusAttribute, kBrownOnBlue);
  EXPECT_EQ(firstShipAttribute, kBrownOnBlue);
  EXPECT_EQ(t.c.randomState(), randomBefore) << "a submarine drifted";
  EXPECT_EQ(t.g.driftCountdown, 321 - 304);
}

TEST(DestroyerStep, BonusMarkerShowsWhileTheNextPassIsNotEarned) {
  const struct {
    int pass, score;
    char marker;
  } cases[] = {
      {1, 0, ' '},   {3, 0, ' '},     {4, 0, '['},
      {4, 199, '['}, {4, 200, ' '},   {5, 200, '['},
      {5, 260, ' '}, {24, 3299, '['}, {24, 3300, ' '},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    t.g.pass = Int16(k.pass);
    t.g.score = Int16(k.score);
    t.g.shipCol = 40;
    destroyerStep(t.p);
    EXPECT_EQ(t.c.cell(1, 1).code, k.marker)
        << "pass " << k.pass << " score " << k.score;
    EXPECT_EQ(t.c.cell(1, 1).attribute, kBrownOnBlue);
  }
}

// The score of a step shows in the status of the next; the destroyer covers
// the end of a long status and its erasure blanks those cells. Below row 1
// the step draws white on blue.
TEST(DestroyerStep, StatusAndDestroyerShareRowOne) {
  Game t;
  setUpGame(t.p);
  t.g.pass = 12;
  t.g.score = 1234;
  t.g.shipCol = 76;
  for (int k = 1; k <= 4; ++k)
    t.placeSub(k, 5 * k + 5, 20);
  t.putCharge(4, 6, 50);
  destroyerStep(t.p);
  EXPECT_EQ(t.text(1, 70, 75), " 12  1");
  EXPECT_EQ(t.c.cell(1, 70).attribute, kBrownOnBlue);
  EXPECT_EQ(t.text(1, 76, 80), "     ");
  EXPECT_EQ(t.c.cell(1, 76).attribute, kBlueOnBlue);
  for (int col = 20; col <= 25; ++col)
    EXPECT_EQ(t.c.cell(10, col).attribute, kWhiteOnBlue) << col;
  EXPECT_EQ(t.c.charAt(6, 50), t.p.sprites.bubbleGlyph[0] & 0xFF);
  EXPECT_EQ(t.c.cell(6, 50).attribute, kWhiteOnBlue);
  EXPECT_EQ(t.g.shipCol, 75);
  EXPECT_NE(t.g.trailToggle, 0);
  destroyerStep(t.p);
  EXPECT_EQ(t.text(1, 70, 74), " 12  ");
  EXPECT_EQ(t.g.trailToggle, 0);
}

// The pass test is made when a pass ends: a score reached in the last step
// of pass 4 earns pass 5. Pass 24 is the last whatever the score.
TEST(RunPasses, ThePassTestIsMadeWhenAPassEnds) {
  const struct {
    int startPass;
    int score;       // set before the step below
    long beforeStep; // 1-based step of the game
    int passAfter;
    long steps;
  } cases[] = {
      {1, 199, 304, 5, 304}, {1, 200, 304, 6, 380}, {1, 200, 1, 6, 380},
      {4, 200, 76, 6, 152},  {24, 9000, 1, 25, 76},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    t.g.pass = Int16(k.startPass);
    if (k.beforeStep == 1)
      t.g.score = Int16(k.score);
    t.h.host.onWait = [&](hb::Time now) {
      if (t.stepsDoneAt(now) == k.beforeStep - 1)
        t.g.score = Int16(k.score);
    };
    runPasses(t.p);
    EXPECT_EQ(t.g.pass, k.passAfter) << "score " << k.score;
    EXPECT_EQ(t.stepsDoneAt(t.c.now()), k.steps) << "score " << k.score;
  }
}

TEST(RunPasses, TheFirstDriftIsDrawnAtStep322) {
  Game t;
  setUpGame(t.p);
  t.g.score = 200; // five passes
  auto random = t.c.randomState();
  long firstDraw = 0;
  Int16 countdownAfter = -1;
  t.h.host.onWait = [&](hb::Time now) {
    if (firstDraw == 0 && t.c.randomState() != random) {
      firstDraw = t.stepsDoneAt(now);
      countdownAfter = t.g.driftCountdown;
    }
  };
  runPasses(t.p);
  EXPECT_EQ(firstDraw, 322);
  EXPECT_GE(countdownAfter, 0);
  EXPECT_LE(countdownAfter, 80);
  EXPECT_GE(t.g.driftSub, 1);
  EXPECT_LE(t.g.driftSub, 5);
  EXPECT_GE(t.g.driftRows, -3);
  EXPECT_LE(t.g.driftRows, 3);
}

// After a step held up by a hit the beat starts again from its end: the
// steps after it keep the period instead of running to catch up.
TEST(RunPasses, ALongStepRestartsTheBeat) {
  Game t;
  setUpGame(t.p);
  const auto period = t.p.pacing.stepPeriod;
  std::vector<std::pair<hb::Time, Int16>> stepWaits; // time, shipCol
  bool hitPlaced = false;
  t.h.host.onWait = [&](hb::Time now) {
    if (t.g.shipCol != (stepWaits.empty() ? 0 : stepWaits.back().second))
      stepWaits.emplace_back(now, t.g.shipCol);
    if (!hitPlaced && t.g.shipCol == 70) { // before the step at column 70
      hitPlaced = true;
      t.placeSub(1, 10, 30);
      t.c.moveCursor(10, 30);
      t.c.writeText(t.p.sprites.subGlyph);
      t.putCharge(1, 10, 31);
    }
    if (t.g.shipCol == 60)
      throw std::runtime_error("enough");
  };
  EXPECT_THROW(runPasses(t.p), std::runtime_error);
  // Each entry is the wait before the step at its column. The wait before
  // the step at 69 starts when the hit step ends and lasts one period.
  ASSERT_EQ(stepWaits.size(), 16u);
  for (std::size_t i = 0; i + 1 < stepWaits.size(); ++i) {
    const Int16 col = stepWaits[i].second;
    const hb::Time gap = stepWaits[i + 1].first - stepWaits[i].first;
    if (col == 70) {
      EXPECT_EQ(stepWaits[i + 1].second, 69);
      EXPECT_GT(gap, 2 * period) << "the hit held the game up";
    } else {
      EXPECT_EQ(stepWaits[i + 1].second, col - 1);
      EXPECT_EQ(gap, period) << "before the step at column " << col;
    }
  }
  EXPECT_GT(t.g.score, 0);
}

// Presses that come while the game waits between two steps, as the PC's
// own step would have served them: quick presses and a held key's repeats
// each drop a charge while a slot is free (the rest go to the key queue
// once the trap is off). A run of the first replay format serves them at
// the next step instead, where the presses of one wait drop one charge.
TEST(RunPasses, PressesBetweenTwoStepsEachDropAChargeWhileASlotIsFree) {
  const struct {
    const char *what;
    bool servedBetweenSteps;
    int presses, apartMs, charges;
    std::size_t queued;
  } cases[] = {
      {"four quick presses", true, 4, 30, 4, 0},
      {"a key held, repeating", true, 10, 33, 4, 6},
      {"two presses in one wait", true, 2, 40, 2, 0},
      {"four quick presses in one wait, served at the step", false, 4, 30, 1,
       0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    Game t;
    t.p.pacing.pressesServedBetweenSteps = k.servedBetweenSteps;
    setUpGame(t.p);
    clearColumn40(t);
    // The presses come during the waits that follow the first step.
    const hb::Time first = t.c.now() + std::chrono::milliseconds(5);
    for (int n = 0; n < k.presses; ++n)
      t.h.host.pressAt(first + std::chrono::milliseconds(n * k.apartMs),
                       hb::platform::kDownArrow);
    const hb::Time done =
        first + std::chrono::milliseconds(k.presses * k.apartMs + 250);
    t.h.host.onWait = [&](hb::Time now) {
      if (now > done)
        throw std::runtime_error("enough");
    };
    EXPECT_THROW(runPasses(t.p), std::runtime_error);
    int falling = 0;
    for (int j = 1; j <= 4; ++j)
      falling += t.g.chargeRow[j] > 1;
    EXPECT_EQ(falling, k.charges);
    EXPECT_EQ(t.g.freeCharges, 4 - k.charges);
    EXPECT_EQ(t.c.queuedKeys(), k.queued);
  }
}

TEST(SetUpGame, TrailToggleAndADriftUnderWayCarryIntoTheNextGame) {
  Game t;
  setUpGame(t.p);
  t.g.trailToggle = -1;
  t.g.driftSub = 1;
  t.g.driftRows = 2;
  t.g.highScore = 150;
  setUpGame(t.p);
  EXPECT_EQ(t.g.trailToggle, -1);
  EXPECT_EQ(t.g.driftSub, 1);
  EXPECT_EQ(t.g.driftRows, 2);
  EXPECT_EQ(t.g.highScore, 150);
  t.placeSub(1, 10, 20);
  t.g.shipCol = 76;
  destroyerStep(t.p);
  EXPECT_EQ(t.g.trailToggle, 0);
  EXPECT_EQ(t.g.subRow[1], 11);
  EXPECT_EQ(t.g.driftRows, 1);
  EXPECT_EQ(t.text(11, 20, 25), t.p.sprites.subGlyph);
}

TEST(DestroyerStep, TheFirstStepOfTheRunSetsTheTrailToggle) {
  Game t;
  setUpGame(t.p);
  ASSERT_EQ(t.g.trailToggle, 0);
  t.g.shipCol = 76;
  destroyerStep(t.p);
  EXPECT_EQ(t.g.trailToggle, -1);
}

// Countdown, submarine and rows are drawn in that order, each from a fresh
// fraction.
TEST(RollDrift, DrawsCountdownThenSubmarineThenRows) {
  Game t, twin;
  setUpGame(t.p);
  setUpGame(twin.p);
  t.g.pass = 6;
  rollDrift(t.p);
  const double r1 = twin.c.randomFraction(), r2 = twin.c.randomFraction(),
               r3 = twin.c.randomFraction();
  EXPECT_EQ(t.g.driftCountdown, twin.c.roundToInt(r1 / 2 * 80));
  EXPECT_EQ(t.g.driftSub, twin.c.roundToInt(4 * r2 + 1));
  EXPECT_EQ(t.g.driftRows, twin.c.roundToInt(6 * r3 - 3));
}

} // namespace
