// Where the picture goes in an output of any size, and how it is scaled.
#include "pc/text_mode/screen_layout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace hb::pc;

struct LayoutCase {
  const char *name;
  int width, height;
  bool square;
  ScreenLayout expected;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, CentredAtTheRightScale) {
  const LayoutCase &c = GetParam();
  EXPECT_EQ(layoutScreen(c.width, c.height, c.square), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Layout,
    ::testing::Values(
        // 4:3: whole multiples each way, then the stretch to 4:3.
        LayoutCase{"Monitor720x540", 720, 540, false, {1, 1, {0, 0, 720, 540}}},
        LayoutCase{
            "Monitor1440x1080", 1440, 1080, false, {2, 2, {0, 0, 1440, 1080}}},
        // A wide full screen: bands left and right in the border colour.
        LayoutCase{"FullHd", 1920, 1080, false, {2, 2, {240, 0, 1440, 1080}}},
        // A tall window: bands above and below.
        LayoutCase{"Tall", 800, 1000, false, {1, 1, {0, 200, 800, 600}}},
        LayoutCase{"FourK", 3840, 2160, false, {4, 5, {480, 0, 2880, 2160}}},
        // Square pixels at the largest whole multiple.
        LayoutCase{"Square720x400", 720, 400, true, {1, 1, {0, 0, 720, 400}}},
        LayoutCase{
            "SquareFullHd", 1920, 1080, true, {2, 2, {240, 140, 1440, 800}}},
        LayoutCase{"SquareSlightlyLarger",
                   1000,
                   700,
                   true,
                   {1, 1, {140, 150, 720, 400}}},
        // Smaller than the picture: shrunk, its shape kept.
        LayoutCase{"SquareSmall", 360, 400, true, {1, 1, {0, 100, 360, 200}}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(Layout, DefaultWindowIsAWholeMultipleThatFits) {
  EXPECT_EQ(defaultWindowSize(1920, 1040, false), (WindowSize{720, 540}));
  EXPECT_EQ(defaultWindowSize(2560, 1400, false), (WindowSize{1440, 1080}));
  EXPECT_EQ(defaultWindowSize(2560, 1400, true), (WindowSize{2160, 1200}));
  EXPECT_EQ(defaultWindowSize(640, 480, false), (WindowSize{720, 540}))
      << "at least once its size";
}

} // namespace
