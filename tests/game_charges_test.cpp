// Dropping charges, the charge phase and the slots.
#include "tests/support/game_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hb::Int16;
using hb::testing::Game;
using TrapState = hb::Console::TrapState;

// Keeps the submarines away from column 40 for the next 60 steps: submarine 1
// stays in columns 1-6, the others move right from 41 and wrap far later.
void clearColumn40(Game &t) {
  t.placeSub(1, 12, 1);
  for (int k = 2; k <= 4; ++k)
    t.placeSub(k, 5 * k, 41);
}

TEST(DropTrap, FourPressesFillSlotsFourToOneThenPressesGoToTheKeyQueue) {
  Game t;
  setUpGame(t.p);
  t.g.shipCol = 30;
  for (int n = 1; n <= 4; ++n) {
    t.pressDownArrowNow();
    t.c.serviceTrap();
    const int slot = 5 - n;
    EXPECT_EQ(t.g.chargeRow[slot], 2) << "press " << n;
    EXPECT_EQ(t.g.chargeCol[slot], 30);
    EXPECT_EQ(t.g.freeCharges, 4 - n);
    EXPECT_EQ(t.c.trapState(), n < 4 ? TrapState::on : TrapState::off);
    for (int free = 1; free < slot; ++free)
      EXPECT_EQ(t.g.chargeRow[free], 1);
  }
  t.pressDownArrowNow();
  t.c.serviceTrap();
  EXPECT_EQ(t.g.freeCharges, 0);
  EXPECT_EQ(t.c.queuedKeys(), 1u);
  EXPECT_EQ(t.c.readKey(), std::string({'\0', '\x50'}));
}

// Two presses before one delivery point drop one charge; a column below 1
// (between passes, after a game) drops in column 1.
TEST(DropTrap, OneChargePerServedPressUnderTheDestroyersLeftEnd) {
  const struct {
    int shipCol, presses, charges, col;
  } cases[] = {{76, 1, 1, 76}, {1, 1, 1, 1}, {0, 1, 1, 1}, {50, 2, 1, 50}};
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    t.g.shipCol = Int16(k.shipCol);
    for (int n = 0; n < k.presses; ++n)
      t.pressDownArrowNow();
    t.c.serviceTrap();
    t.c.serviceTrap();
    EXPECT_EQ(t.g.freeCharges, 4 - k.charges);
    EXPECT_EQ(t.g.chargeCol[4], k.col) << "shipCol " << k.shipCol;
  }
}

// From row 2 a charge needs 24 moves, one every second step. Every row from
// 3 to 25 shows the charge for one step and the bubble for the next.
TEST(StepCharges, AChargeFallsToTheBottomAndIsReleasedInStep47Or48) {
  const struct {
    Int16 toggleBefore;
    long releasedInStep;
    bool bubbleOnRow2;
  } cases[] = {{-1, 47, false}, {0, 48, true}};
  for (const auto &k : cases) {
    Game t;
    setUpGame(t.p);
    clearColumn40(t);
    t.g.trailToggle = k.toggleBefore;
    t.g.shipCol = 40;
    DropTrap(t.p);
    ASSERT_EQ(t.g.chargeRow[4], 2);
    const int charge = t.p.sprites.chargeGlyph[0] & 0xFF;
    const int bubble = t.p.sprites.bubbleGlyph[0] & 0xFF;
    std::vector<std::vector<int>> shown(26); // glyphs seen on each row
    long released = 0;
    for (long step = 1; step <= 60 && released == 0; ++step) {
      t.g.shipCol = 70; // keep the destroyer clear of the column
      destroyerStep(t.p);
      const Int16 row = t.g.chargeRow[4];
      if (row == 1)
        released = step;
      else
        shown[row].push_back(t.c.charAt(row, 40));
    }
    EXPECT_EQ(released, k.releasedInStep);
    EXPECT_EQ(t.g.freeCharges, 4);
    EXPECT_EQ(shown[2],
              k.bubbleOnRow2 ? std::vector<int>{bubble} : std::vector<int>{});
    for (int row = 3; row <= 25; ++row)
      EXPECT_EQ(shown[row], (std::vector<int>{charge, bubble})) << row;
    EXPECT_EQ(t.c.charAt(25, 40), ' ');
  }
}

// With all four charges falling nothing more drops; the release of one
// switches the trap on again, and the next press drops a charge.
TEST(StepCharges, AReleasedSlotCanBeDroppedAgain) {
  Game t;
  setUpGame(t.p);
  clearColumn40(t);
  t.g.shipCol = 40;
  for (int n = 0; n < 4; ++n)
    DropTrap(t.p);
  ASSERT_EQ(t.c.trapState(), TrapState::off);
  t.g.chargeRow[2] = 25;
  t.g.trailToggle = -1; // the charges move in the next step
  t.g.shipCol = 70;
  t.pressDownArrowNow(); // trap off: this one is an ordinary key
  destroyerStep(t.p);
  EXPECT_EQ(t.g.chargeRow[2], 1);
  EXPECT_EQ(t.g.freeCharges, 1);
  EXPECT_EQ(t.c.trapState(), TrapState::on);
  t.pressDownArrowNow();
  t.c.serviceTrap();
  EXPECT_EQ(t.g.chargeRow[2], 2);
  EXPECT_EQ(t.g.chargeCol[2], 69);
  EXPECT_EQ(t.g.freeCharges, 0);
  EXPECT_EQ(t.c.trapState(), TrapState::off);
  EXPECT_EQ(t.c.queuedKeys(), 1u);
}

// A charge whose cell was blanked by a submarine's erase finds a blank and
// falls on, showing again at its next write.
TEST(StepCharges, AChargeInTheLeftmostCellOfAMovingSubmarineFallsOn) {
  Game t;
  setUpGame(t.p);
  clearColumn40(t);
  t.placeSub(2, 10, 30);
  t.putCharge(4, 9, 30);
  t.g.trailToggle = -1;
  t.g.shipCol = 70;
  destroyerStep(t.p); // the charge enters row 10; the submarine moves off
  EXPECT_EQ(t.c.charAt(10, 30), ' ');
  destroyerStep(t.p);
  EXPECT_EQ(t.g.score, 0);
  EXPECT_EQ(t.g.chargeRow[4], 10);
  EXPECT_EQ(t.c.charAt(10, 30), t.p.sprites.bubbleGlyph[0] & 0xFF);
  EXPECT_TRUE(t.h.audio.tones.empty());
}

} // namespace
