// Placing, moving and drawing the submarines, and the drift.
#include "tests/support/game_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hb::Int16;
using hb::testing::Game;

// Parks all four far apart on rows of their own.
void parkSubs(Game &t) {
  for (int k = 1; k <= 4; ++k)
    t.placeSub(k, 4 + 5 * k, 10 * k);
}

TEST(StepSubmarines, MovingSubmarinesWrapAndTheFirstStaysPut) {
  const struct {
    int k, placedCol;
    std::vector<int> drawnCols; // at each of the following steps
  } cases[] = {
      {1, 74, {74, 74, 74}}, {1, 1, {1, 1, 1}},    {2, 74, {1, 2, 3}},
      {3, 73, {1, 2, 3}},    {4, 71, {72, 73, 1}}, {2, 10, {11, 12, 13}},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkSubs(t);
    const int row = 22;
    t.placeSub(k.k, row, k.placedCol);
    for (const int col : k.drawnCols) {
      stepSubmarines(t.p);
      EXPECT_EQ(t.g.subCol[k.k], col) << "sub " << k.k;
      EXPECT_EQ(t.text(row, col, col + 5), t.p.sprites.subGlyph)
          << "sub " << k.k << " placed at " << k.placedCol;
      // The previous image is gone: only the six cells are drawn.
      std::string rowText = t.text(row, 1, 80);
      EXPECT_EQ(rowText.find_first_not_of(' '), std::size_t(col - 1));
      EXPECT_EQ(rowText.find_last_not_of(' '), std::size_t(col + 4));
    }
    EXPECT_EQ(t.c.scrollCount(), 0);
  }
}

TEST(StepSubmarines, DriftMovesOneRowAStepUntilRowFourOrTwentyFiveStopsIt) {
  const struct {
    int k, row, driftSub, driftRows;
    std::vector<int> rows; // after each step
    int rowsLeft;
  } cases[] = {
      {1, 6, 1, -3, {5, 4, 4, 4}, 0}, {2, 4, 2, -2, {4, 4, 4}, 0},
      {3, 25, 3, 2, {25, 25, 25}, 0}, {4, 10, 4, 3, {11, 12, 13, 13}, 0},
      {2, 24, 2, 3, {25, 25, 25}, 0}, {3, 10, 5, -3, {10, 10}, -3},
      {1, 10, 2, 2, {10, 10}, 0},
  };
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    parkSubs(t);
    t.placeSub(k.k, k.row, 30);
    t.g.driftSub = Int16(k.driftSub);
    t.g.driftRows = Int16(k.driftRows);
    for (const int row : k.rows) {
      stepSubmarines(t.p);
      const int col = t.g.subCol[k.k];
      EXPECT_EQ(t.g.subRow[k.k], row) << "sub " << k.k << " from " << k.row;
      EXPECT_EQ(t.text(row, col, col + 5), t.p.sprites.subGlyph);
    }
    EXPECT_EQ(t.g.driftRows, k.rowsLeft) << "sub " << k.k << " from " << k.row;
  }
}

// Over many games every column 1..74 and row 4..25 occurs, and no other.
TEST(PlaceSubmarines, PositionsCoverTheWholeSeaAndNothingElse) {
  Game t;
  std::vector<int> cols(81), rows(26);
  for (int game = 0; game < 1500; ++game) {
    placeSubmarines(t.p);
    for (int k = 1; k <= 4; ++k) {
      ASSERT_GE(t.g.subCol[k], 1);
      ASSERT_LE(t.g.subCol[k], 74);
      ASSERT_GE(t.g.subRow[k], 4);
      ASSERT_LE(t.g.subRow[k], 25);
      ++cols[t.g.subCol[k]];
      ++rows[t.g.subRow[k]];
    }
  }
  for (int col = 1; col <= 74; ++col)
    EXPECT_GT(cols[col], 0) << col;
  for (int row = 4; row <= 25; ++row)
    EXPECT_GT(rows[row], 0) << row;
}

// The column is drawn before the row, submarine by submarine.
TEST(PlaceSubmarines, DrawsTheColumnThenTheRow) {
  Game t, twin;
  placeSubmarines(t.p);
  for (int k = 1; k <= 4; ++k) {
    const double rCol = twin.c.randomFraction(), rRow = twin.c.randomFraction();
    EXPECT_EQ(t.g.subCol[k], twin.c.roundToInt(73 * rCol + 1));
    EXPECT_EQ(t.g.subRow[k], twin.c.roundToInt(21 * rRow + 4));
  }
}

// A submarine on row 25 at column 74, the lowest right corner a submarine
// can stand on, never makes the screen scroll.
TEST(StepSubmarines, TheLowestRightSubmarineDoesNotScroll) {
  Game t;
  setUpGame(t.p);
  parkSubs(t);
  t.placeSub(1, 25, 74);
  t.placeSub(2, 24, 73);
  for (int step = 0; step < 3; ++step)
    stepSubmarines(t.p);
  EXPECT_EQ(t.text(25, 74, 79), t.p.sprites.subGlyph);
  EXPECT_EQ(t.c.scrollCount(), 0);
}

// A drifting submarine is erased on the row it stood on, then drawn on its
// new one: no ghost hull is left behind for a charge to be spent on.
TEST(StepSubmarines, ADriftingSubmarineLeavesNothingOnItsOldRow) {
  for (const int drift : {2, -2}) {
    Game t;
    setUpGame(t.p);
    parkSubs(t);
    t.placeSub(3, 12, 30);
    stepSubmarines(t.p); // all four drawn where they stand
    t.g.driftSub = 3;
    t.g.driftRows = Int16(drift);
    for (int step = 1; step <= 2; ++step) {
      stepSubmarines(t.p);
      const int row = 12 + step * (drift > 0 ? 1 : -1);
      ASSERT_EQ(t.g.subRow[3], row);
      const int col = t.g.subCol[3];
      EXPECT_EQ(t.text(row, col, col + 5), t.p.sprites.subGlyph);
      EXPECT_EQ(t.text(row - (drift > 0 ? 1 : -1), 1, 80), std::string(80, ' '))
          << "drift " << drift << ", step " << step
          << ": the submarine's old row still shows it";
    }
    // Every hull and tower cell on the screen belongs to one of the four.
    int shown = 0;
    for (int row = 2; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const int code = t.c.charAt(row, col);
        shown += code == t.p.sprites.hullCode || code == t.p.sprites.towerCode;
      }
    EXPECT_EQ(shown, 4 * 6) << "drift " << drift;
  }
}

// The drift countdown is run after the submarine phase: the step in which
// it runs out rolls the drift, and the drift is first seen one step later.
TEST(DestroyerStep, TheDriftRolledInAStepMovesASubmarineFromTheNextStep) {
  int drifted = 0;
  for (int seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Game t;
    setUpGame(t.p);
    parkSubs(t);
    t.g.shipCol = 76;
    t.g.driftCountdown = 0;
    t.g.driftRows = 0;
    t.c.seedRandom(Int16(seed));
    const auto rowsBefore = t.g.subRow;
    destroyerStep(t.p);
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(t.g.subRow[k], rowsBefore[k])
          << "sub " << k << " drifted in the step that rolled the drift";
    if (t.g.driftRows == 0 || t.g.driftSub < 1 || t.g.driftSub > 4)
      continue;
    const int k = t.g.driftSub;
    const int expected = rowsBefore[k] + (t.g.driftRows > 0 ? 1 : -1);
    destroyerStep(t.p);
    EXPECT_EQ(t.g.subRow[k], expected) << "sub " << k;
    ++drifted;
  }
  EXPECT_GT(drifted, 0) << "no seed rolled a drift";
}

} // namespace
