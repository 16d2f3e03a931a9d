// Start-up and the seeding of the random source.
#include "game/start_up.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using hb::testing::HeadlessConsole;

TEST(StartUp, FixedSettingsAndBonusTargets) {
  HeadlessConsole h;
  hb::GameContext p(h.console);
  hb::startUp(p);
  const hb::GameState &g = p.state;
  EXPECT_EQ(g.shipRow, 1);
  EXPECT_EQ(g.bottomRow, 25);
  EXPECT_EQ(g.subTopRow, 4);
  EXPECT_EQ(g.firstBonusPass, 5);
  EXPECT_EQ(g.subMaxCol, 73);
  // The index is the pass number. Passes 0 to 4 need no points, pass 5 needs 200, and from there
  // each gap is 10 wider than the one before: 60 more for 260, 70 more for 330, up to 250 more for
  // 3300.
  const int targets[26] = {0,    0,    0,    0,    0,    200,  260,  330,  410,
                           500,  600,  710,  830,  960,  1100, 1250, 1410, 1580,
                           1760, 1950, 2150, 2360, 2580, 2810, 3050, 3300};
  for (int n = 0; n < 26; ++n)
    EXPECT_EQ(g.bonusTarget[n], targets[n]) << "pass " << n;
  EXPECT_EQ(g.highScore, 0);
  EXPECT_EQ(g.trailToggle, 0);
  EXPECT_FALSE(h.console.cursorVisible());
  EXPECT_FALSE(h.console.keyLabelsShown());
  EXPECT_EQ(h.console.charAt(25, 1), 0);
}

TEST(SeedFromClock, TheSecondsOfTheClockBecomeTheSeed) {
  const struct {
    hb::platform::WallTime at;
    std::uint32_t seed;
  } cases[] = {{{10, 20, 0, 0}, 0},
               {{10, 20, 59, 10}, 59},
               {{10, 20, 31, 60}, 32}}; // hundredths round the seconds
  for (const auto &c : cases) {
    HeadlessConsole h(c.at);
    hb::GameContext p(h.console);
    hb::startUp(p);
    h.console.randomFraction(); // the front end draws before the seeding
    // Seeding must keep the low byte that the draw above left in the state, so it is read before
    // the seeding. A clock at 31.60 seconds gives seed 32, and the state becomes 8192 + low.
    const std::uint32_t low = h.console.randomState() & 0xFF;
    hb::seedFromClock(p);
    EXPECT_EQ(h.console.randomState(), c.seed * 256 + low);
  }
}

} // namespace
