// The pixel screen the window, the page and the GIF draw through: the
// picture kept up to date in part equals the picture drawn whole, at every
// scale; the bands it reports hold every output row that changed; sharp
// scaling blends only at the edges between pixels, and a nearest stretch
// not at all; the pause mark and the blinking.
#include "pc/text_mode/pixel_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace hb::pc;
using std::chrono::milliseconds;

const PixelPalette kArgb = argbPalette();

struct Output {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Output(int w, int h)
      : width(w), height(h),
        pixels(static_cast<std::size_t>(w) * h, 0xDEADBEEFu) {}
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

Cells patterned(int seed) {
  Cells cells{};
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] = Cell{static_cast<std::uint8_t>((i * 7 + seed) % 256),
                    static_cast<std::uint8_t>((i / 3 + seed) % 128)};
  return cells;
}

// The output of a pixel screen that has drawn nothing before `cells`.
Output drawnAtOnce(const Cells &cells, const ScreenLayout &layout,
                   Stretch stretch, int width, int height) {
  Output out(width, height);
  PixelScreen screen(kArgb);
  screen.scaleTo(layout, stretch);
  screen.show(cells, Cursor{});
  screen.update(Time{0});
  screen.draw(out.pixels.data(), width);
  return out;
}

struct ScaleCase {
  const char *name;
  int width, height;
  ScreenLayout layout;
  Stretch stretch;
};

class Scaled : public ::testing::TestWithParam<ScaleCase> {};

// Cells changed in a few rows after a first frame, in runs and one by one:
// the output brought up
// to date in the bands reported equals the output drawn whole from the new
// cells, and every output row that differs from the first frame's lies in
// a band.
TEST_P(Scaled, UpToDateInPartAsIfDrawnWhole) {
  const ScaleCase &c = GetParam();
  const auto at = [](int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + column - 1);
  };
  Cells before = patterned(1);
  // Glyphs in the foreground 7 that change only their foreground below.
  before[at(20, 5)] = Cell{'.', 0x07};
  before[at(20, 6)] = Cell{'i', 0x07};
  before[at(20, 7)] = Cell{0xC4, 0x07};
  before[at(20, 30)] = Cell{'_', 0x07};
  before[at(22, 41)] = Cell{'|', 0x07};
  Cells after = before;
  for (const int row : {1, 2, 13, 25})
    for (int column = 5; column <= 40; ++column)
      after[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] =
          Cell{'#', 0x4E};
  // Cells here and there along a row: alone, side by side, and a cell or a
  // few apart, up to both edges.
  for (const int column : {1, 3, 4, 8, 11, 12, 20, 50, 78, 80})
    after[static_cast<std::size_t>(6 * kColumns + column - 1)] =
        Cell{0xB2, 0x1F};
  // Glyphs that change only their foreground, so only some of their
  // pixels: alone, and side by side with boxes of other widths, the last
  // a line glyph lit to its ninth column.
  for (const auto &[row, column] :
       {std::pair{20, 5}, std::pair{20, 6}, std::pair{20, 7}, std::pair{20, 30},
        std::pair{22, 41}})
    after[at(row, column)] = Cell{before[at(row, column)].code, 0x0F};

  Output out(c.width, c.height);
  PixelScreen screen(kArgb);
  screen.scaleTo(c.layout, c.stretch);
  screen.show(before, Cursor{});
  screen.update(Time{0});
  const PixelScreen::Bands first = screen.draw(out.pixels.data(), c.width);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0],
            (PixelScreen::Band{c.layout.screen.y, c.layout.screen.height}));
  const Output old = out;
  screen.show(after, Cursor{});
  screen.update(Time{0});
  const PixelScreen::Bands bands = screen.draw(out.pixels.data(), c.width);

  const Output fresh =
      drawnAtOnce(after, c.layout, c.stretch, c.width, c.height);
  EXPECT_EQ(out.pixels, fresh.pixels);
  std::set<int> inBands;
  for (const PixelScreen::Band &band : bands)
    for (int y = band.top; y < band.top + band.height; ++y)
      inBands.insert(y);
  int changed = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (old.at(x, y) != out.at(x, y)) {
        ++changed;
        ASSERT_TRUE(inBands.count(y)) << "row " << y << " changed unreported";
        break;
      }
  EXPECT_GT(changed, 0);
  // Rows 3 to 12 and 14 to 24 stood still: well under the whole output.
  EXPECT_LT(static_cast<int>(inBands.size()), c.layout.screen.height / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Scaled,
    ::testing::Values(
        ScaleCase{"Itself", 720, 400, fillingLayout(720, 400), Stretch::smooth},
        ScaleCase{"Canvas1024x768", 1024, 768, fillingLayout(1024, 768),
                  Stretch::smooth},
        ScaleCase{"Phone1170x877", 1170, 877, fillingLayout(1170, 877),
                  Stretch::smooth},
        ScaleCase{"WindowFullHd", 1920, 1080, layoutScreen(1920, 1080, false),
                  Stretch::smooth},
        ScaleCase{"Shrunk", 360, 270, fillingLayout(360, 270), Stretch::smooth},
        ScaleCase{"Window720x540", 720, 540, fillingLayout(720, 540),
                  Stretch::smooth},
        // Whole multiples across (each pixel repeated), stretched down.
        ScaleCase{"Window1440x1080", 1440, 1080, fillingLayout(1440, 1080),
                  Stretch::smooth},
        ScaleCase{"Window2160x1620", 2160, 1620, fillingLayout(2160, 1620),
                  Stretch::smooth},
        ScaleCase{"Window2880x2160", 2880, 2160, fillingLayout(2880, 2160),
                  Stretch::smooth},
        ScaleCase{"GifFourByThree", 720, 540, fillingLayout(720, 540),
                  Stretch::nearest}),
    [](const auto &p) { return std::string(p.param.name); });

// Frame after frame of changes of every kind (a glyph, its foreground
// alone, its background, blinking and the cursor), some frames updated
// twice before a draw: the output kept up to date equals the output drawn
// whole at every frame.
TEST(PixelScreen, FrameAfterFrameAsIfDrawnWhole) {
  const ScreenLayout layouts[] = {fillingLayout(720, 540),
                                  fillingLayout(1920, 1440),
                                  fillingLayout(2880, 2160)};
  for (const ScreenLayout &layout : layouts) {
    SCOPED_TRACE(layout.screen.width);
    const int width = layout.screen.width, height = layout.screen.height;
    std::mt19937 random(7);
    Cells cells = patterned(2);
    Cursor cursor{5, 5, true};
    Output out(width, height);
    PixelScreen screen(kArgb);
    screen.scaleTo(layout);
    Time now{0};
    const auto change = [&](int count) {
      for (int k = 0; k < count; ++k) {
        Cell &cell = cells[random() % cells.size()];
        switch (random() % 4) {
        case 0:
          cell.code = static_cast<std::uint8_t>(random());
          break;
        case 1:
          cell.attribute = static_cast<std::uint8_t>((cell.attribute & 0xF0) |
                                                     (random() & 0x0F));
          break;
        case 2:
          cell.attribute = static_cast<std::uint8_t>((cell.attribute & 0x8F) |
                                                     (random() & 0x70));
          break;
        default:
          cell.attribute ^= 0x80;
        }
      }
    };
    for (int frame = 0; frame < 30; ++frame) {
      // Every few frames, an update between two halves of the changes,
      // not drawn on its own.
      if (frame % 5 == 0) {
        change(30);
        screen.show(cells, cursor);
        screen.update(now + milliseconds(40));
        change(30);
      } else {
        change(60);
      }
      if (frame % 3 == 0)
        cursor = {static_cast<int>(random() % kRows) + 1,
                  static_cast<int>(random() % kColumns) + 1, true};
      now += milliseconds(70);
      screen.show(cells, cursor);
      screen.update(now);
      screen.draw(out.pixels.data(), width);
      PixelScreen whole(kArgb);
      whole.scaleTo(layout);
      whole.show(cells, cursor);
      whole.update(now);
      Output fresh(width, height);
      whole.draw(fresh.pixels.data(), width);
      ASSERT_EQ(out.pixels, fresh.pixels) << "frame " << frame;
    }
  }
}

// A glyph that changes colour is drawn again in its own pixels alone: an
// underscore's one lit line is a few of the output's rows, not its cell's.
TEST(PixelScreen, AColourChangeDrawsOnlyTheGlyphsPixels) {
  constexpr int kWidth = 2880, kHeight = 2160;
  Cells cells{};
  cells.fill(Cell{'_', 0x07});
  Output out(kWidth, kHeight);
  PixelScreen screen(kArgb);
  screen.scaleTo(fillingLayout(kWidth, kHeight));
  screen.show(cells, Cursor{});
  screen.update(Time{0});
  screen.draw(out.pixels.data(), kWidth);
  cells[12 * kColumns + 40].attribute = 0x0F;
  screen.show(cells, Cursor{});
  screen.update(Time{0});
  const PixelScreen::Bands bands = screen.draw(out.pixels.data(), kWidth);
  ASSERT_EQ(bands.size(), 1u);
  const int cellRows = kHeight / kRows;
  EXPECT_GT(bands[0].height, 0);
  EXPECT_LE(bands[0].height, cellRows / 4);
  EXPECT_EQ(out.pixels, drawnAtOnce(cells, fillingLayout(kWidth, kHeight),
                                    Stretch::smooth, kWidth, kHeight)
                            .pixels);
}

// At whole multiples every output pixel is the picture's pixel it covers;
// at 4:3 of 720 x 400 each pixel is a blend of the two rows it lies
// between, no other colour, and the nearest stretch repeats whole rows.
TEST(PixelScreen, SharpAtWholeMultiplesAndNoThirdColour) {
  const Cells cells = patterned(3);
  PixelScreen picture(kArgb);
  picture.show(cells, Cursor{});
  picture.update(Time{0});
  const auto source = picture.picture();
  const auto pictureAt = [&](int x, int y) {
    return source[static_cast<std::size_t>(y) * kScreenWidth + x];
  };

  const Output twice =
      drawnAtOnce(cells, fillingLayout(1440, 800), Stretch::smooth, 1440, 800);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1440; ++x)
      ASSERT_EQ(twice.at(x, y), pictureAt(x / 2, y / 2)) << x << "," << y;

  const Output smooth =
      drawnAtOnce(cells, fillingLayout(720, 540), Stretch::smooth, 720, 540);
  const Output nearest =
      drawnAtOnce(cells, fillingLayout(720, 540), Stretch::nearest, 720, 540);
  const auto between = [](std::uint32_t v, std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
      const auto c = (v >> shift) & 255, p = (a >> shift) & 255,
                 q = (b >> shift) & 255;
      if (c < std::min(p, q) || c > std::max(p, q))
        return false;
    }
    return true;
  };
  for (int y = 0; y < 540; ++y) {
    // The picture's two rows the output row's centre lies between.
    const int above =
        std::max(0, static_cast<int>((y + 0.5) * 400 / 540 - 0.5));
    const int below = std::min(399, above + 1);
    for (int x = 0; x < 720; ++x) {
      ASSERT_EQ(nearest.at(x, y), pictureAt(x, y * 400 / 540)) << x << "," << y;
      ASSERT_TRUE(
          between(smooth.at(x, y), pictureAt(x, above), pictureAt(x, below)))
          << x << "," << y;
    }
  }
}

// The mark shows over the bottom row's middle and goes again; the cells
// under it come back.
TEST(PixelScreen, PauseMarkOverTheCellsAndGone) {
  Cells cells{};
  cells.fill(Cell{32, 0x17});
  PixelScreen screen(kArgb);
  screen.show(cells, Cursor{});
  screen.update(Time{0});
  const std::vector<std::uint32_t> plain(screen.picture().begin(),
                                         screen.picture().end());
  screen.showPauseMark(true);
  const TextScreenImage::Rows rows = screen.update(Time{0});
  EXPECT_EQ(rows.first, kRows);
  EXPECT_EQ(rows.last, kRows);
  std::vector<std::uint32_t> marked(kScreenPixels);
  renderScreen(marked, withPauseMark(cells), Cursor{}, BlinkPhase{}, kArgb);
  EXPECT_TRUE(
      std::equal(marked.begin(), marked.end(), screen.picture().begin()));
  screen.showPauseMark(false);
  screen.update(Time{0});
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), screen.picture().begin()));
}

// Nothing blinks: no animation. A blinking cell: the next change is the
// phase's end, and the picture changes by itself only once it has come.
TEST(PixelScreen, AnimatesOnlyWhatBlinks) {
  Cells cells{};
  cells.fill(Cell{'A', 0x07});
  PixelScreen screen(kArgb);
  screen.show(cells, Cursor{});
  screen.update(Time{0});
  EXPECT_FALSE(screen.nextAnimation());
  EXPECT_FALSE(screen.blinkChangedBy(milliseconds(5000)));

  cells[0].attribute = 0x87;
  screen.show(cells, Cursor{});
  screen.update(milliseconds(10));
  ASSERT_TRUE(screen.nextAnimation());
  const Time change = *screen.nextAnimation();
  EXPECT_EQ(change, nextBlinkChange(milliseconds(10)));
  EXPECT_FALSE(screen.blinkChangedBy(change - milliseconds(1)));
  // The cursor's phase changes first; the text's after two of its halves.
  const Time textHides = milliseconds(1000 * kTextBlinkFrames / 70 + 1);
  EXPECT_TRUE(screen.blinkChangedBy(textHides));
  const TextScreenImage::Rows rows = screen.update(textHides);
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(rows.last, 1) << "only the blinking cell's row";
}

} // namespace
