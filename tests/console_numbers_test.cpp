// The random source, the integer conversion and the time of day.
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hb::ProgramEnd;
using hb::testing::HeadlessConsole;

// Starting from state 5, the first step gives 5 * 214013 + 1744579 = 2814644, which is below 2^24
// and so is not reduced. Two consoles are drawn from in turn to show that neither moves the
// other's sequence.
TEST(RandomSource, FirstValueIsTheSameInEveryRun) {
  HeadlessConsole a, b;
  EXPECT_EQ(a.console.randomFraction(), 2814644.0 / (1 << 24));
  EXPECT_EQ(b.console.randomFraction(), 2814644.0 / (1 << 24));
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(a.console.randomFraction(), b.console.randomFraction());
}

TEST(RandomSource, FollowsTheLinearCongruence) {
  HeadlessConsole h;
  // Sixty-four bits hold the whole product, which can pass 2^41. The quotient by 2^24 is exact in
  // a double, so the values are compared with EXPECT-style equality and no tolerance.
  std::uint64_t s = 5;
  for (int i = 0; i < 1000; ++i) {
    s = (s * 214013 + 1744579) % (1u << 24);
    const double r = h.console.randomFraction();
    ASSERT_EQ(r, static_cast<double>(s) / (1 << 24));
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(RandomSource, SeedingReplacesBits8To23AndKeepsTheLowByte) {
  const struct {
    int n;
    std::uint32_t high;
  } cases[] = {{30, 30}, {0, 0}, {59, 59}, {-1, 0xFFFF}};
  for (const auto &c : cases) {
    HeadlessConsole h;
    h.console.randomFraction();
    h.console.randomFraction();
    // Two draws first move the low byte away from its start value, to 167. Seeding with 30 must
    // then give 30 * 256 + 167 = 7847, while -1 counts as its 16-bit pattern 0xFFFF.
    const std::uint32_t low = h.console.randomState() & 0xFF;
    h.console.seedRandom(static_cast<std::int16_t>(c.n));
    EXPECT_EQ(h.console.randomState(), c.high * 256 + low) << c.n;
  }
}

TEST(RoundToInt, NearestHalvesAwayFromZero) {
  const struct {
    double x;
    int result;
  } cases[] = {{2.5, 3},
               {3.5, 4},
               {-2.5, -3},
               {1.4999, 1},
               {0.49, 0},
               {-0.49, 0},
               {-32768.4, -32768},
               {32767.4, 32767},
               {73 * 0.999 + 1, 74},
               {0.5, 1}};
  HeadlessConsole h;
  for (const auto &c : cases)
    EXPECT_EQ(h.console.roundToInt(c.x), c.result) << c.x;
}

// The range applies to the rounded value: 32767.4 still passes as 32767, but 32767.5 becomes 32768
// and fails. NaN is listed because it compares false with both limits.
TEST(RoundToInt, OutOfRangeIsOverflow) {
  for (const double x : {32767.5, -32768.5, 1e9, std::nan("")}) {
    HeadlessConsole h;
    try {
      (void)h.console.roundToInt(x);
      ADD_FAILURE() << x << " was accepted";
    } catch (const ProgramEnd &end) {
      EXPECT_NE(end.status, 0);
      EXPECT_TRUE(end.message.starts_with("Overflow")) << end.message;
    }
  }
}

TEST(TimeOfDay, RoundedToTheNearestSecond) {
  const struct {
    hb::platform::WallTime at;
    const char *reads;
  } cases[] = {{{12, 34, 56, 70}, "12:34:57"},
               {{12, 34, 56, 49}, "12:34:56"},
               {{23, 59, 59, 50}, "24:00:00"},
               {{9, 59, 59, 99}, "10:00:00"},
               {{0, 0, 0, 0}, "00:00:00"}};
  for (const auto &c : cases) {
    HeadlessConsole h(c.at);
    EXPECT_EQ(h.console.timeOfDay(), c.reads);
  }
}

// 08:00:58 plus 2.6 s is 08:01:00.60, which rounds up to 08:01:01.
TEST(TimeOfDay, FollowsTheConsoleClock) {
  HeadlessConsole h({8, 0, 58, 0});
  h.console.pauseFor(std::chrono::milliseconds(2600));
  EXPECT_EQ(h.console.timeOfDay(), "08:01:01");
}

} // namespace
