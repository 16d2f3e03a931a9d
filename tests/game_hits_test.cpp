// Hits: which submarines a charge strikes, the points, and the effect.
#include "tests/support/game_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using hb::Int16;
using hb::testing::Game;
using namespace std::chrono_literals;

// Moves every submarine but `keep` to rows of its own, away from `row` and
// the row above it, right of column 50 where they move off harmlessly.
void parkOthers(Game &t, int keep, int row) {
  int spare = 6;
  for (int k = 1; k <= 4; ++k) {
    if (k == keep)
      continue;
    while (spare >= row - 1 && spare <= row)
      ++spare;
    t.placeSub(k, spare, 55);
    spare += 5;
  }
}

void drawSub(Game &t, int k) {
  t.c.moveCursor(t.g.subRow[k], t.g.subCol[k]);
  t.c.writeText(t.p.sprites.subGlyph);
}

// A charge one row above a submarine sinks into the submarine's row in one
// step; the next step reads back its cell. Submarines 2 to 4 move one column
// in between, so their tower bonus is earned where the player saw the tower.
TEST(Hits, ScoreTheRowAndTwiceTheRowOnTheTower) {
  const struct {
    int k, row, subCol, chargeCol, score;
  } cases[] = {
      {1, 10, 30, 30, 10}, {1, 10, 30, 33, 20}, {1, 10, 30, 35, 10},
      {1, 10, 30, 36, 0},  {2, 10, 30, 30, 0},  {2, 10, 30, 31, 10},
      {2, 10, 30, 33, 20}, {2, 10, 30, 34, 10}, {2, 10, 30, 36, 10},
      {1, 25, 30, 33, 50}, {1, 4, 30, 31, 4},   {1, 4, 30, 33, 8},
      {3, 25, 50, 53, 50}, {4, 4, 20, 21, 4},   {4, 17, 73, 1, 17},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkOthers(t, k.k, k.row);
    t.placeSub(k.k, k.row, k.subCol);
    t.putCharge(4, k.row - 1, k.chargeCol);
    t.g.trailToggle = -1;
    t.g.shipCol = 76;
    destroyerStep(t.p);
    const int struckAt = t.g.subCol[k.k]; // where the hit will find it
    // The top line of the effect over the struck tower's column shows the
    // risen tower and, later, the B of the bonus sign.
    bool towerRose = false, bonusSign = false;
    const int h = k.row > 5 ? 4 : k.row - 2;
    t.h.host.onWait = [&](hb::Time) {
      const hb::Cell top = t.c.cell(k.row - h, struckAt + 3);
      towerRose |= top.code == t.p.sprites.towerCode;
      if (top.code == 'B') {
        bonusSign = true;
        EXPECT_EQ(top.attribute, 0x1F) << "the effect is bright white";
      }
    };
    destroyerStep(t.p);
    const auto what = ::testing::Message()
                      << "sub " << k.k << " row " << k.row << " at " << k.subCol
                      << ", charge in " << k.chargeCol;
    const bool hit = k.score > 0;
    ASSERT_EQ(t.h.audio.tones.size(), hit ? 6u : 0u) << what;
    EXPECT_EQ(t.g.score, k.score) << what;
    EXPECT_EQ(towerRose, k.score == 2 * k.row) << what;
    EXPECT_EQ(bonusSign, k.score == 2 * k.row) << what;
    EXPECT_EQ(t.g.chargeRow[4], hit ? 1 : k.row) << what;
    EXPECT_EQ(t.g.freeCharges, hit ? 4 : 3) << what;
  }
}

// The span grows with every struck submarine: a second one on the row is
// struck when its cells overlap or touch the first one's. Only the first
// submarine struck, the lowest-numbered one under the charge, can earn the
// tower bonus.
TEST(Hits, OneChargeStrikesOverlappingSubmarines) {
  const struct {
    int second, secondCol, chargeCol, strikes, score;
  } cases[] = {
      {3, 24, 31, 1, 12}, {3, 25, 31, 2, 24}, {3, 36, 31, 2, 24},
      {3, 37, 31, 1, 12}, {2, 28, 30, 2, 24}, {4, 33, 33, 2, 36},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkOthers(t, 0, 12);
    t.placeSub(1, 12, 30);
    t.placeSub(k.second, 12, k.secondCol);
    drawSub(t, 1);
    drawSub(t, k.second);
    t.putCharge(4, 12, k.chargeCol);
    resolveHit(t.p, 4, 12, Int16(k.chargeCol));
    const auto what = ::testing::Message()
                      << "sub " << k.second << " at " << k.secondCol
                      << ", charge in " << k.chargeCol;
    ASSERT_EQ(t.h.audio.tones.size(), 6u * k.strikes) << what;
    EXPECT_EQ(t.g.score, k.score) << what;
    EXPECT_EQ(t.g.chargeRow[4], 1);
    EXPECT_EQ(t.g.freeCharges, 4);
  }
}

// A struck submarine placed anew on the same row inside the span is struck
// again at once, without a new charge. The twin console shows where the
// first new place will fall, and the scenario is built around it. A sweep
// that cannot raise a score already at 32767 is the last one.
TEST(Hits, ASubmarinePlacedAgainInsideTheSpanIsStruckAgain) {
  const struct {
    int scoreBefore;
    std::size_t strikes;
  } cases[] = {{0, 2}, {32767, 1}};
  for (const auto &k : cases) {
    Game t, twin;
    setUpGame(t.p);
    setUpGame(twin.p);
    const Int16 row = twin.c.roundToInt(4 + 21 * twin.c.randomFraction());
    const Int16 col = twin.c.roundToInt(twin.c.randomFraction() * 73 + 1);
    const Int16 nextRow = twin.c.roundToInt(4 + 21 * twin.c.randomFraction());
    ASSERT_NE(nextRow, row) << "the second new place would strike a third time";
    parkOthers(t, 1, row);
    const Int16 subCol = col; // struck there, placed there again
    t.placeSub(1, row, subCol);
    t.putCharge(3, row, subCol + 1);
    t.g.score = Int16(k.scoreBefore);
    resolveHit(t.p, 3, row, Int16(subCol + 1));
    const auto what = ::testing::Message() << "score " << k.scoreBefore;
    EXPECT_EQ(t.h.audio.tones.size(), 6 * k.strikes) << what;
    EXPECT_EQ(t.g.score, std::min(32767, k.scoreBefore + int(k.strikes) * row))
        << what;
    EXPECT_EQ(t.g.subRow[1] == row, k.strikes == 1) << what;
  }
}

// Only lines 0 to h of each frame are drawn, line h on the submarine's row:
// h is 2 on row 4, 3 on row 5 and 4 below. Watched at every wait of the
// effect, here a tower hit, which draws all three animations.
TEST(Hits, TheEffectUsesTheRowsAboveTheSubmarineDownToItsRow) {
  const struct {
    int row;
    std::set<int> inked, boom;
  } cases[] = {
      {4, {2, 3, 4}, {}},
      {5, {2, 3, 4, 5}, {5}},
      {12, {8, 9, 10, 11, 12}, {11, 12}},
      {25, {21, 22, 23, 24, 25}, {24, 25}},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkOthers(t, 1, k.row);
    t.placeSub(1, k.row, 40);
    drawSub(t, 1);
    t.putCharge(4, k.row, 43);
    std::set<int> inked, boom;
    t.h.host.onWait = [&](hb::Time) {
      for (int row = 1; row <= 25; ++row) {
        const std::string cells = t.text(row, 40, 46);
        if (cells.find_first_not_of(std::string(" \0", 2)) != std::string::npos)
          inked.insert(row);
        if (cells.find("BOOM!") == 0)
          boom.insert(row);
      }
    };
    resolveHit(t.p, 4, Int16(k.row), 43);
    EXPECT_EQ(inked, k.inked) << "row " << k.row;
    EXPECT_EQ(boom, k.boom) << "row " << k.row;
    EXPECT_EQ(t.g.score, 2 * k.row);
    for (int row = 2; row <= k.row; ++row)
      EXPECT_EQ(t.text(row, 40, 46), "       ") << "row " << row;
  }
}

// The effect leaves its area blank, whatever stood there. The seven-blank
// clean-up of a submarine at column 74 stops short of column 80 so that the
// screen never scrolls.
TEST(Hits, TheStruckAreaIsLeftBlankAndNothingScrolls) {
  const struct {
    int row, subCol, chargeCol;
  } cases[] = {{15, 20, 21}, {15, 20, 23}, {25, 74, 75}, {24, 74, 77}};
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkOthers(t, 1, k.row);
    for (int row = k.row - 4; row <= k.row; ++row) {
      t.c.moveCursor(row, k.subCol);
      t.c.writeText(std::string(std::min(7, 80 - k.subCol), 'x'));
    }
    t.placeSub(1, k.row, k.subCol);
    drawSub(t, 1);
    t.c.moveCursor(k.row - 2, 80);
    t.c.writeText("z"); // column 80 is not the effect's
    t.putCharge(4, k.row, k.chargeCol);
    resolveHit(t.p, 4, Int16(k.row), Int16(k.chargeCol));
    const bool tower = k.chargeCol == k.subCol + 3;
    const auto what = ::testing::Message()
                      << "sub at " << k.subCol << " row " << k.row << " charge "
                      << k.chargeCol;
    EXPECT_EQ(t.g.score, tower ? 2 * k.row : k.row) << what;
    EXPECT_EQ(t.c.scrollCount(), 0) << what;
    const int last = std::min(k.subCol + 6, 79);
    EXPECT_EQ(t.text(k.row, k.subCol, last),
              std::string(last - k.subCol + 1, ' '))
        << what;
    for (int row = k.row - 4; row < k.row; ++row) {
      EXPECT_EQ(t.text(row, k.subCol, k.subCol + 4), "     ") << what;
      EXPECT_EQ(t.c.charAt(row, k.subCol + 5), tower ? ' ' : 'x') << what;
    }
    EXPECT_EQ(t.c.charAt(k.row - 2, 80), 'z') << what;
    for (int col = k.subCol; col <= last; ++col)
      EXPECT_EQ(t.c.cell(k.row, col).attribute, 0x17) << what << " col " << col;
    EXPECT_EQ(t.c.currentAttribute(), 0x17) << what;
  }
}

// After a tower hit the tower rises frame by frame in its own column, the
// bonus sign stands there with its letters, and the tower falls back.
TEST(Hits, TheTowerRisesTheSignShowsAndTheTowerFalls) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  drawSub(t, 1);
  t.putCharge(4, 12, 43);
  const auto towerColumn = [&] {
    std::string s;
    for (int row = 8; row <= 12; ++row)
      s += static_cast<char>(t.c.charAt(row, 43));
    return s;
  };
  std::vector<std::string> shown; // each change seen at a wait
  t.h.host.onWait = [&](hb::Time) {
    if (shown.empty() || shown.back() != towerColumn())
      shown.push_back(towerColumn());
  };
  resolveHit(t.p, 4, 12, 43);
  const auto debris = [&](int f) {
    std::string s;
    for (int i = 0; i <= 4; ++i)
      s += t.p.debris[f][i];
    return s;
  };
  std::string sign;
  for (int i = 0; i <= 4; ++i)
    sign += t.p.explosion[8][i][2];
  const std::vector<std::string> expected = {debris(1), debris(2), debris(3),
                                             debris(4), sign,      debris(4),
                                             debris(3), debris(2), debris(1)};
  const auto first = std::find(shown.begin(), shown.end(), debris(1));
  ASSERT_GE(shown.end() - first, 9);
  EXPECT_EQ(std::vector<std::string>(first, first + 9), expected);
  EXPECT_EQ(sign, "BONUS");
}

// The six tones hold the game for the first five (22 clock ticks); each
// blast and bonus-sign frame is held; the tower's pauses are 900 and 1500
// counts.
TEST(Hits, TheEffectHoldsTheGameForTonesFramesAndPauses) {
  const struct {
    int chargeCol;
    int heldFrames, pauseCounts;
  } cases[] = {{41, 8, 0}, {43, 12, 2400}};
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkOthers(t, 1, 12);
    t.placeSub(1, 12, 40);
    t.putCharge(4, 12, k.chargeCol);
    const hb::Time start = t.c.now();
    hb::Time signAt{-1}; // the bonus sign's B over the tower, column 43
    t.h.host.onWait = [&](hb::Time now) {
      if (signAt < hb::Time{0} && t.c.charAt(8, 43) == 'B')
        signAt = now;
    };
    resolveHit(t.p, 4, 12, Int16(k.chargeCol));
    const auto secondsSince = [&](hb::Time then) {
      return std::chrono::duration<double>(then - start).count();
    };
    const double seconds = secondsSince(t.c.now());
    const double tick = 65536.0 / 1193180;
    const double unit =
        std::chrono::duration<double>(t.p.pacing.pauseUnit).count();
    const double expected =
        22 * tick +
        k.heldFrames *
            std::chrono::duration<double>(t.p.pacing.frameHold).count() +
        k.pauseCounts * unit;
    EXPECT_NEAR(seconds, expected, 0.001) << "charge in " << k.chargeCol;
    // The tower rises through 900 counts before the sign shows.
    if (k.pauseCounts > 0)
      EXPECT_NEAR(secondsSince(signAt), 22 * tick + 900 * unit, 0.001);
    else
      EXPECT_LT(signAt, hb::Time{0});
    ASSERT_EQ(t.h.audio.tones.size(), 6u);
    const int freqs[] = {37, 70, 150, 267, 100, 37};
    const int ticks[] = {3, 4, 7, 5, 3, 5};
    for (int n = 0; n < 6; ++n) {
      const auto &tone = t.h.audio.tones[n];
      EXPECT_NEAR(tone.frequencyHz, freqs[n], 0.5);
      EXPECT_NEAR(std::chrono::duration<double>(tone.end - tone.start).count(),
                  ticks[n] * tick, 1e-6)
          << "tone " << n + 1;
    }
  }
}

// Each tone of the hit follows the one before it on the timeline and reaches
// the audio side while that one still sounds, a whole tone ahead, so that
// the device has it in time however its clock runs against the console's.
TEST(Hits, EachToneOfTheHitIsHandedOverWhileTheOneBeforeSounds) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  t.putCharge(4, 12, 41);
  resolveHit(t.p, 4, 12, Int16(41));
  const auto &tones = t.h.audio.tones;
  const auto &handedAt = t.h.audio.handedAt;
  ASSERT_EQ(tones.size(), 6u);
  ASSERT_EQ(handedAt.size(), 6u);
  for (std::size_t n = 1; n < 6; ++n) {
    SCOPED_TRACE(::testing::Message() << "tone " << n + 1);
    EXPECT_EQ(tones[n].start, tones[n - 1].end) << "a gap";
    EXPECT_LT(handedAt[n], tones[n - 1].end);
    EXPECT_LE(handedAt[n], tones[n - 1].start) << "not a whole tone ahead";
  }
}

// With all four charges falling the hit frees a slot and switches the trap
// on again; a press during the tower's pauses is served at the next count,
// and the new charge takes the slot the hit has just freed.
TEST(Hits, APressDuringTheEffectDropsAChargeAtOnce) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  t.putCharge(4, 12, 43);
  for (int j = 1; j <= 3; ++j)
    t.putCharge(j, 20, 10 * j);
  t.c.downArrowTrapOff();
  t.g.shipCol = 61;
  const hb::Time pressAt = t.c.now() + 1400ms; // the tower is rising
  t.h.host.pressAt(pressAt, hb::platform::kDownArrow);
  hb::Time droppedAt{-1};
  t.h.host.onWait = [&](hb::Time now) {
    if (droppedAt < hb::Time{0} && t.g.chargeRow[4] == 2)
      droppedAt = now;
  };
  resolveHit(t.p, 4, 12, 43);
  EXPECT_EQ(t.g.chargeRow[4], 2);
  EXPECT_EQ(t.g.chargeCol[4], 61);
  EXPECT_EQ(t.g.freeCharges, 0);
  EXPECT_EQ(t.c.trapState(), hb::Console::TrapState::off);
  EXPECT_GE(droppedAt, pressAt);
  EXPECT_LE(droppedAt, pressAt + 2 * t.p.pacing.pauseUnit);
}

TEST(Hits, TheScoreStopsAt32767) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 25);
  t.placeSub(1, 25, 40);
  t.putCharge(4, 25, 43);
  t.g.score = 32760;
  resolveHit(t.p, 4, 25, 43);
  EXPECT_EQ(t.g.score, 32767);
}

// No stored submarine under the charge: it is spent all the same, silently.
TEST(Hits, AChargeThatFindsNoSubmarineIsSpentSilently) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  t.putCharge(2, 12, 20);
  const auto before = t.c.cells();
  resolveHit(t.p, 2, 12, 20);
  EXPECT_EQ(t.g.chargeRow[2], 1);
  EXPECT_EQ(t.g.freeCharges, 4);
  EXPECT_EQ(t.g.score, 0);
  EXPECT_TRUE(t.h.audio.tones.empty());
  EXPECT_EQ(t.c.cells(), before);
}

// The row is drawn before the column when a struck submarine is placed anew.
TEST(Hits, AStruckSubmarineIsPlacedAnewRowFirst) {
  Game t, twin;
  setUpGame(t.p);
  setUpGame(twin.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  t.putCharge(4, 12, 41);
  resolveHit(t.p, 4, 12, 41);
  const double rRow = twin.c.randomFraction(), rCol = twin.c.randomFraction();
  EXPECT_EQ(t.g.subRow[1], twin.c.roundToInt(4 + 21 * rRow));
  EXPECT_EQ(t.g.subCol[1], twin.c.roundToInt(rCol * 73 + 1));
}

// The explosion's eight frames show in their order, each over the last.
TEST(Hits, TheBlastFramesShowInTheirOrder) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 12);
  t.placeSub(1, 12, 40);
  drawSub(t, 1);
  t.putCharge(4, 12, 41); // the hull: no bonus frames
  const auto shownFrame = [&]() {
    for (int f = 0; f <= 7; ++f) {
      bool all = true;
      for (int i = 0; i <= 4; ++i)
        all = all && t.text(8 + i, 40, 44) == t.p.explosion[f][i];
      if (all)
        return f;
    }
    return -1;
  };
  std::vector<int> seen;
  t.h.host.onWait = [&](hb::Time) {
    const int f = shownFrame();
    if (f >= 0 && (seen.empty() || seen.back() != f))
      seen.push_back(f);
  };
  resolveHit(t.p, 4, 12, 41);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The struck submarine's six cells take "five blocks and a blank" in the
// effect's colour before the blast: the blast's frames, five wide, draw
// over the blocks at once, so while they show, the sixth cell is that
// blank, and the seventh is left as it stood until the clean-up.
TEST(Hits, WhileTheBlastShowsTheSubmarinesSixthCellIsTheStruckGlyphsBlank) {
  for (const int row : {4, 12}) {
    SCOPED_TRACE(row);
    Game t;
    setUpGame(t.p);
    parkOthers(t, 1, row);
    t.placeSub(1, row, 40);
    drawSub(t, 1);
    t.c.moveCursor(row, 46);
    t.c.writeText("x");
    const std::string glyph = t.p.sprites.subGlyph;
    ASSERT_NE(glyph[5], ' ') << "the submarine's sixth cell is not blank";
    t.putCharge(4, row, 41); // the hull: no bonus frames
    int framesSeen = 0;
    t.h.host.onWait = [&](hb::Time) {
      const int h = row > 5 ? 4 : row - 2;
      // A frame whose line on the submarine's row is not blank shows.
      bool blast = false;
      for (int f = 0; f <= 7; ++f)
        blast = blast || (t.p.explosion[f][h] != std::string(5, ' ') &&
                          t.text(row, 40, 44) == t.p.explosion[f][h]);
      if (!blast)
        return;
      ++framesSeen;
      EXPECT_EQ(t.c.charAt(row, 45), ' ');
      EXPECT_EQ(t.c.cell(row, 45).attribute, 0x1f) << "the effect's colour";
      EXPECT_EQ(t.c.charAt(row, 46), 'x');
    };
    resolveHit(t.p, 4, Int16(row), 41);
    EXPECT_GT(framesSeen, 0);
  }
}

// The charge slots are stepped 1 to 4: of two charges reaching a submarine
// in one step, slot 1's is the one that strikes. Here it is on the tower,
// which doubles the points; slot 2's, on the hull, then finds the sea
// cleared and falls on.
TEST(Hits, OfTwoChargesReachingASubmarineTheLowerSlotStrikesFirst) {
  Game t;
  setUpGame(t.p);
  parkOthers(t, 1, 10);
  t.placeSub(1, 10, 30);
  drawSub(t, 1);
  t.putCharge(1, 10, 33); // the tower
  t.putCharge(2, 10, 31); // the hull
  t.g.trailToggle = -1;
  bool towerRose = false;
  t.h.host.onWait = [&](hb::Time) {
    towerRose |= t.c.cell(6, 33).code == t.p.sprites.towerCode;
  };
  stepCharges(t.p);
  EXPECT_EQ(t.g.score, 20) << "the tower's charge did not strike first";
  EXPECT_TRUE(towerRose) << "no tower rose";
  EXPECT_EQ(t.g.chargeRow[1], 1);
  EXPECT_EQ(t.g.chargeRow[2], 10) << "the hull's charge did not fall on";
  EXPECT_EQ(t.h.audio.tones.size(), 6u) << "one hit";
}

} // namespace
