// The desktop's icons: at every size of the icon theme the destroyer's
// glyphs drawn whole by the renderer, enlarged by a whole multiple, none cut
// at the icon's edge.
#include "app/icon.hpp"
#include "pc/text_mode/text_renderer.hpp"

#include <gtest/gtest.h>

namespace {

using hb::pc::argbPalette;
using hb::pc::renderIcon;

// The columns of an icon that hold any pixel other than the background's.
struct InkColumns {
  int first = -1, last = -1;
};
InkColumns inkColumns(const std::vector<std::uint32_t> &icon, int side,
                      std::uint32_t background) {
  InkColumns ink;
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y)
      if (icon[static_cast<std::size_t>(y) * side + x] != background) {
        if (ink.first < 0)
          ink.first = x;
        ink.last = x;
        break;
      }
  return ink;
}

class IconAtThemeSize : public ::testing::TestWithParam<int> {};

TEST_P(IconAtThemeSize, ShowsWholeGlyphsOfTheShipWithinTheIcon) {
  const int side = GetParam();
  const std::string glyphs = hb::iconGlyphs(side);
  const std::string ship = hb::iconGlyphs();
  ASSERT_FALSE(glyphs.empty());
  EXPECT_NE(ship.find(glyphs), std::string::npos)
      << "a run of the destroyer's own glyphs";
  const auto icon = hb::pc::renderIcon(glyphs, hb::kIconAttribute, side,
                                       hb::pc::argbPalette());
  ASSERT_EQ(icon.size(), static_cast<std::size_t>(side) * side);
  const std::uint32_t background =
      hb::pc::argbPalette()[hb::kIconAttribute >> 4 & 7];
  const InkColumns ink = inkColumns(icon, side, background);
  ASSERT_GE(ink.first, 0) << "nothing drawn";
  EXPECT_GT(ink.first, 0) << "cut at the left edge";
  EXPECT_LT(ink.last, side - 1) << "cut at the right edge";
  const int width = static_cast<int>(glyphs.size()) * hb::pc::kCellWidth;
  if (glyphs != ship) {
    EXPECT_GT(width + hb::pc::kCellWidth, side)
        << "another glyph of the ship would have fitted";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconAtThemeSize,
                         ::testing::Values(16, 22, 24, 32, 48, 64, 128, 256),
                         [](const auto &size) {
                           return std::to_string(size.param) + "px";
                         });

} // namespace
