// The PC text mode in pixels, without a window: glyphs in the cell's
// colours, the ninth column, the palette, blinking and the cursor.
#include "pc/cp437.hpp"
#include "pc/text_mode/pc_font.hpp"
#include "pc/text_mode/text_renderer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hb::pc;
using std::chrono::milliseconds;

constexpr std::uint8_t kBlink = 0x80;

struct Image {
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(hb::pc::kScreenPixels, 0x12345678u);
  // Pixel x, y (0-based) of the cell at row, column (1-based).
  std::uint32_t at(int row, int column, int x, int y) const {
    return pixels[((row - 1) * hb::pc::kCellHeight + y) * hb::pc::kScreenWidth +
                  (column - 1) * hb::pc::kCellWidth + x];
  }
};

Cells blankCells() {
  Cells cells{};
  cells.fill(Cell{32, 0x17});
  return cells;
}

std::uint8_t code(const char *utf8) {
  return static_cast<std::uint8_t>(hb::cp437::fromUtf8(utf8).at(0));
}

const hb::pc::PixelPalette kArgb = hb::pc::argbPalette();

struct CellCase {
  const char *glyph;
  std::uint8_t attribute;
  int row, column;
};

class CellPixels : public ::testing::TestWithParam<CellCase> {};

// Every pixel of the glyph's eight columns is its bit in the foreground or
// the background colour, at the cell's place and nowhere else.
TEST_P(CellPixels, GlyphBitsInTheCellsColours) {
  const CellCase &c = GetParam();
  Cells cells = blankCells();
  const Cell cell{code(c.glyph), c.attribute};
  cells[(c.row - 1) * kColumns + c.column - 1] = cell;
  Image image;
  hb::pc::renderScreen(image.pixels, cells, Cursor{}, hb::pc::BlinkPhase{},
                       kArgb);
  const std::uint32_t fg = kArgb[c.attribute & 15];
  const std::uint32_t bg = kArgb[(c.attribute >> 4) & 7];
  const hb::pc::Glyph &glyph = hb::pc::kPcFont[cell.code];
  for (int y = 0; y < hb::pc::kCellHeight; ++y)
    for (int x = 0; x < hb::pc::kGlyphWidth; ++x)
      ASSERT_EQ(image.at(c.row, c.column, x, y),
                (glyph[y] & (0x80 >> x)) ? fg : bg)
          << c.glyph << " x " << x << " y " << y;
  // Its neighbours are blanks in blue.
  if (c.column > 1) {
    for (int y = 0; y < hb::pc::kCellHeight; ++y)
      ASSERT_EQ(image.at(c.row, c.column - 1, hb::pc::kCellWidth - 1, y),
                kArgb[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CellPixels,
    ::testing::Values(CellCase{"A", 0x1F, 1, 1}, CellCase{"°", 0x17, 2, 40},
                      CellCase{"∞", 0x70, 25, 80}, CellCase{"▓", 0x4E, 13, 7},
                      CellCase{"╔", 0x16, 3, 3}, CellCase{"é", 0x02, 24, 79}),
    // The code page's code, attribute and place: "Code201Attr16At3x3".
    [](const auto &testCase) {
      const CellCase &c = testCase.param;
      char name[48];
      std::snprintf(name, sizeof name, "Code%dAttr%02XAt%dx%d", code(c.glyph),
                    c.attribute, c.row, c.column);
      return std::string(name);
    });

// The font holds the code page's own shapes: blanks are empty, the full
// block is full, the halves share the cell between them, lines cross it.
TEST(PcFont, GlyphsHaveTheCodePagesShapes) {
  for (const char *blank : {" ", "\u00A0"})
    for (const std::uint8_t row : hb::pc::kPcFont[code(blank)])
      EXPECT_EQ(row, 0) << blank;
  for (const std::uint8_t row : hb::pc::kPcFont[0])
    EXPECT_EQ(row, 0) << "code 0 shows as a blank";
  for (const std::uint8_t row : hb::pc::kPcFont[code("█")])
    EXPECT_EQ(row, 0xFF);
  // The upper half is full rows from the top down to about the middle (the
  // PC's splits at line 7), the lower half every row below it.
  int upper = 0;
  while (upper < hb::pc::kGlyphHeight &&
         hb::pc::kPcFont[code("▀")][upper] == 0xFF)
    ++upper;
  EXPECT_GE(upper, 7);
  EXPECT_LE(upper, 9);
  for (int y = 0; y < hb::pc::kGlyphHeight; ++y) {
    EXPECT_EQ(hb::pc::kPcFont[code("▀")][y], y < upper ? 0xFF : 0x00) << y;
    EXPECT_EQ(hb::pc::kPcFont[code("▄")][y], y < upper ? 0x00 : 0xFF) << y;
    EXPECT_EQ(hb::pc::kPcFont[code("▌")][y], 0xF0) << y;
  }
  int lit = 0;
  for (const std::uint8_t row : hb::pc::kPcFont[code("─")])
    lit += row == 0xFF;
  EXPECT_EQ(lit, 1) << "one full line across the cell";
  EXPECT_NE(hb::pc::kPcFont[code("A")], hb::pc::kPcFont[code("B")]);
  EXPECT_NE(hb::pc::kPcFont[code("°")], hb::pc::kPcFont[code("∞")]);
}

// The glyph a PSF1 font file gives a character, read here on its own from
// the file the build made the font from: the header (magic, mode, height),
// the glyphs, then for each glyph its characters up to FFFF (after FFFE,
// sequences).
std::optional<hb::pc::Glyph> glyphInFontFile(char32_t ch) {
  gzFile file = gzopen(HB_PC_FONT_PSF, "rb");
  if (file == nullptr)
    return std::nullopt;
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  gzclose(file);
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04 ||
      bytes[3] != hb::pc::kGlyphHeight)
    return std::nullopt;
  const std::size_t glyphs = (bytes[2] & 1) ? 512 : 256;
  std::size_t at = 4 + glyphs * hb::pc::kGlyphHeight;
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    bool sequences = false;
    for (; at + 1 < bytes.size(); at += 2) {
      const unsigned value = bytes[at] | bytes[at + 1] << 8;
      if (value == 0xFFFF)
        break;
      sequences = sequences || value == 0xFFFE;
      if (!sequences && value == ch) {
        hb::pc::Glyph found;
        std::copy_n(bytes.begin() + 4 + glyph * hb::pc::kGlyphHeight,
                    hb::pc::kGlyphHeight, found.begin());
        return found;
      }
    }
    at += 2;
  }
  return std::nullopt;
}

// The PC font is the PC's own glyphs, bit for bit as the font file has them,
// for the characters the game draws most: letters, the charge, the sea,
// the ships' lines and blocks, the shades.
TEST(PcFont, GlyphsAreTheFontFilesBitForBit) {
  for (const char *ch : {"A", "g", "0", "é", "°", "∞", "≈", "■", "░", "▒", "▓",
                         "═", "║", "╤", "─", "▐", "☺", "♥"}) {
    const std::u32string chars = hb::cp437::decodeUtf8(ch);
    const std::optional<hb::pc::Glyph> inFile = glyphInFontFile(chars.at(0));
    ASSERT_TRUE(inFile.has_value()) << ch << " is not in " << HB_PC_FONT_PSF;
    EXPECT_EQ(hb::pc::kPcFont[code(ch)], *inFile) << ch;
  }
}

// The ninth column repeats the eighth for C0 to DF hex, so that box lines
// join from cell to cell, and is background for every other code.
TEST(NinthColumn, RepeatsTheEighthOnlyForTheLineDrawingBlock) {
  for (int c = 0; c < 256; ++c) {
    Cells cells = blankCells();
    cells[0] = Cell{static_cast<std::uint8_t>(c), 0x1F};
    Image image;
    hb::pc::renderScreen(image.pixels, cells, Cursor{}, hb::pc::BlinkPhase{},
                         kArgb);
    const bool repeats = c >= 0xC0 && c <= 0xDF;
    for (int y = 0; y < hb::pc::kCellHeight; ++y)
      ASSERT_EQ(image.at(1, 1, 8, y), repeats ? image.at(1, 1, 7, y) : kArgb[1])
          << "code " << c << " line " << y;
  }
}

// What a player sees: a row of "─" is one unbroken line, a row of "°" has
// gaps between the cells.
TEST(NinthColumn, HorizontalLinesJoinAcrossCells) {
  Cells cells = blankCells();
  for (int column = 1; column <= 3; ++column) {
    cells[column - 1] = Cell{code("─"), 0x1F};
    cells[kColumns + column - 1] = Cell{code("═"), 0x1F};
  }
  Image image;
  hb::pc::renderScreen(image.pixels, cells, Cursor{}, hb::pc::BlinkPhase{},
                       kArgb);
  for (int row = 1; row <= 2; ++row) {
    int y = 0;
    while (y < hb::pc::kCellHeight && image.at(row, 1, 0, y) != kArgb[15])
      ++y;
    ASSERT_LT(y, hb::pc::kCellHeight);
    for (int column = 1; column <= 3; ++column)
      for (int x = 0; x < hb::pc::kCellWidth; ++x)
        EXPECT_EQ(image.at(row, column, x, y), kArgb[15])
            << "row " << row << " column " << column << " x " << x;
  }
}

// The sixteen colours of the PC's text mode; brown is not olive.
TEST(Palette, SixteenPcColours) {
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                      0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    Cells cells = blankCells();
    cells[0] = Cell{code("█"), static_cast<std::uint8_t>(colour)};
    cells[1] = Cell{32, static_cast<std::uint8_t>((colour & 7) << 4)};
    Image image;
    hb::pc::renderScreen(image.pixels, cells, Cursor{}, hb::pc::BlinkPhase{},
                         kArgb);
    EXPECT_EQ(image.at(1, 1, 3, 5), 0xFF000000u | expected[colour]) << colour;
    EXPECT_EQ(image.at(1, 2, 3, 5), 0xFF000000u | expected[colour & 7])
        << colour;
    // The web canvas's byte order: red, green, blue, alpha in memory.
    const std::uint32_t rgba = hb::pc::rgbaBytesPalette()[colour];
    const std::uint8_t *bytes = reinterpret_cast<const std::uint8_t *>(&rgba);
    EXPECT_EQ(bytes[0], (expected[colour] >> 16) & 0xFF) << colour;
    EXPECT_EQ(bytes[1], (expected[colour] >> 8) & 0xFF) << colour;
    EXPECT_EQ(bytes[2], expected[colour] & 0xFF) << colour;
    EXPECT_EQ(bytes[3], 0xFF) << colour;
  }
}

// Attribute bit 7 blinks the foreground; the background stays.
TEST(Blink, ForegroundShowsInOnePhaseAndNotTheOther) {
  Cells cells = blankCells();
  cells[0] = Cell{code("█"), kBlink | 0x1E};
  cells[1] = Cell{code("█"), 0x1E};
  Image on, off;
  hb::pc::renderScreen(on.pixels, cells, Cursor{}, {true, true}, kArgb);
  hb::pc::renderScreen(off.pixels, cells, Cursor{}, {false, true}, kArgb);
  for (int y = 0; y < hb::pc::kCellHeight; ++y)
    for (int x = 0; x < hb::pc::kGlyphWidth; ++x) {
      ASSERT_EQ(on.at(1, 1, x, y), kArgb[14]);
      ASSERT_EQ(off.at(1, 1, x, y), kArgb[1]);
      ASSERT_EQ(off.at(1, 2, x, y), kArgb[14]) << "no blink bit, no blink";
    }
}

// 70 frames a second: text shows 16 frames and hides 16, the cursor
// blinks twice as fast.
TEST(Blink, PhaseFollowsThePcsFrames) {
  const auto frames = [](int n) {
    return std::chrono::nanoseconds(std::int64_t{n} * 1'000'000'000 / 70 + 1);
  };
  struct Moment {
    int frame;
    bool text, cursor;
  };
  for (const Moment m : {Moment{0, true, true}, Moment{7, true, true},
                         Moment{8, true, false}, Moment{16, false, true},
                         Moment{24, false, false}, Moment{32, true, true}}) {
    EXPECT_EQ(hb::pc::blinkPhaseAt(frames(m.frame)),
              (hb::pc::BlinkPhase{m.text, m.cursor}))
        << "frame " << m.frame;
  }
  EXPECT_EQ(hb::pc::blinkPhaseAt(std::chrono::seconds(0)),
            (hb::pc::BlinkPhase{true, true}));
  // The next change comes at frame 8, then 16.
  const auto change = hb::pc::nextBlinkChange(milliseconds(10));
  using Ms = std::chrono::duration<double, std::milli>;
  EXPECT_NEAR(Ms(change).count(), 8 * 1000.0 / 70, 0.01);
  EXPECT_NE(hb::pc::blinkPhaseAt(change),
            hb::pc::blinkPhaseAt(change - milliseconds(1)));
  EXPECT_NE(hb::pc::blinkPhaseAt(hb::pc::nextBlinkChange(change)),
            hb::pc::blinkPhaseAt(change));
  EXPECT_FALSE(hb::pc::screenBlinks(blankCells(), Cursor{}));
  EXPECT_TRUE(hb::pc::screenBlinks(blankCells(), Cursor{5, 5, true}));
  Cells blinking = blankCells();
  blinking[1999].attribute |= kBlink;
  EXPECT_TRUE(hb::pc::screenBlinks(blinking, Cursor{}));
}

// The cursor is an underline on lines 13 and 14 in the cell's foreground
// colour, over the glyph; it shows in its blink phase only, and only where
// it is.
TEST(Cursor, UnderlineOnLines13And14) {
  Cells cells = blankCells();
  cells[(10 - 1) * kColumns + 20 - 1] = Cell{code("A"), 0x1E};
  const Cursor cursor{10, 20, true};
  Image shown, hidden, invisible;
  hb::pc::renderScreen(shown.pixels, cells, cursor, {true, true}, kArgb);
  hb::pc::renderScreen(hidden.pixels, cells, cursor, {true, false}, kArgb);
  hb::pc::renderScreen(invisible.pixels, cells, Cursor{10, 20, false},
                       {true, true}, kArgb);
  Image plain;
  hb::pc::renderScreen(plain.pixels, cells, Cursor{}, {true, true}, kArgb);
  for (int y = 0; y < hb::pc::kCellHeight; ++y)
    for (int x = 0; x < hb::pc::kGlyphWidth; ++x) {
      const bool line = y == 13 || y == 14;
      ASSERT_EQ(shown.at(10, 20, x, y),
                line ? kArgb[14] : plain.at(10, 20, x, y))
          << x << "," << y;
      ASSERT_EQ(hidden.at(10, 20, x, y), plain.at(10, 20, x, y));
      ASSERT_EQ(invisible.at(10, 20, x, y), plain.at(10, 20, x, y));
    }
  EXPECT_EQ(shown.pixels.size(), plain.pixels.size());
  // Nothing else on the screen changes.
  int differing = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i)
    differing += shown.pixels[i] != plain.pixels[i];
  int lit = 0;
  for (int y = 13; y <= 14; ++y)
    for (int x = 0; x < hb::pc::kGlyphWidth; ++x)
      lit += plain.at(10, 20, x, y) != kArgb[14];
  EXPECT_EQ(differing, lit);
}

// The kept image redraws only what changed, and always equals the picture
// drawn whole.
TEST(TextScreenImage, RedrawsChangedRowsAndMatchesTheWholePicture) {
  hb::pc::TextScreenImage kept(kArgb);
  Cells cells = blankCells();
  cells[5 * kColumns + 3] = Cell{code("▓"), kBlink | 0x1E};
  const auto matches = [&](const Cursor &cursor, hb::pc::BlinkPhase phase) {
    Image whole;
    hb::pc::renderScreen(whole.pixels, cells, cursor, phase, kArgb);
    return std::equal(whole.pixels.begin(), whole.pixels.end(),
                      kept.pixels().begin(), kept.pixels().end());
  };
  auto rows = kept.update(cells, Cursor{}, {true, true});
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(rows.last, 25);
  EXPECT_TRUE(matches(Cursor{}, {true, true}));

  EXPECT_TRUE(kept.update(cells, Cursor{}, {true, true}).empty());

  cells[11 * kColumns + 70] = Cell{code("A"), 0x1F};
  cells[13 * kColumns + 1] = Cell{code("B"), 0x1F};
  rows = kept.update(cells, Cursor{}, {true, true});
  EXPECT_EQ(rows.first, 12);
  EXPECT_EQ(rows.last, 14);
  EXPECT_TRUE(kept.redrawn(12) && kept.redrawn(14));
  EXPECT_FALSE(kept.redrawn(13)) << "a row between two that changed";
  EXPECT_FALSE(kept.redrawn(6));
  EXPECT_TRUE(matches(Cursor{}, {true, true}));

  rows = kept.update(cells, Cursor{}, {false, true});
  EXPECT_EQ(rows.first, 6) << "only the blinking cell's row";
  EXPECT_EQ(rows.last, 6);
  EXPECT_TRUE(matches(Cursor{}, {false, true}));

  const Cursor cursor{20, 10, true};
  rows = kept.update(cells, cursor, {false, true});
  EXPECT_EQ(rows.first, 20);
  EXPECT_EQ(rows.last, 20);
  EXPECT_TRUE(matches(cursor, {false, true}));
  rows = kept.update(cells, Cursor{3, 10, true}, {false, true});
  EXPECT_EQ(rows.first, 3) << "the cursor's old and new rows";
  EXPECT_EQ(rows.last, 20);
  for (int row = 1; row <= kRows; ++row)
    EXPECT_EQ(kept.redrawn(row), row == 3 || row == 20) << "row " << row;
  EXPECT_TRUE(matches(Cursor{3, 10, true}, {false, true}));

  kept.invalidate();
  rows = kept.update(cells, Cursor{3, 10, true}, {false, true});
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(rows.last, 25);
}

// The pixels an update reports as changed in a redrawn cell are the box of
// those that differ between the two whole pictures: none for a blank that
// changes only its foreground, the glyph's own for a foreground change,
// the ninth column with a line glyph's, all for a new background; and all
// after an invalidation, changed or not.
TEST(TextScreenImage, ReportsTheBoxOfThePixelsThatChanged) {
  struct Change {
    const char *name;
    Cell before, after;
  };
  const Change changes[] = {
      {"blank, new foreground", {32, 0x17}, {32, 0x1F}},
      {"glyph, new foreground", {code("A"), 0x17}, {code("A"), 0x1F}},
      {"underscore, new foreground", {code("_"), 0x17}, {code("_"), 0x1E}},
      {"line glyph, new foreground", {code("─"), 0x17}, {code("─"), 0x1E}},
      {"new glyph", {code("."), 0x17}, {code(":"), 0x17}},
      {"new background", {code("A"), 0x17}, {code("A"), 0x27}},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.name);
    hb::pc::TextScreenImage kept(kArgb);
    Cells cells = blankCells();
    cells[9 * kColumns + 30] = c.before;
    kept.update(cells, Cursor{}, {true, true});
    const std::vector<std::uint32_t> old(kept.pixels().begin(),
                                         kept.pixels().end());
    cells[9 * kColumns + 30] = c.after;
    kept.update(cells, Cursor{}, {true, true});
    EXPECT_TRUE(kept.redrawn(10, 31));
    hb::pc::CellBox differing;
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(
            (9 * kCellHeight + y) * kScreenWidth + 30 * kCellWidth + x);
        if (old[i] != kept.pixels()[i])
          differing.add({x, y, x, y});
      }
    EXPECT_EQ(kept.changed(10, 31), differing);
    EXPECT_TRUE(kept.changed(10, 30).empty());
  }
  hb::pc::TextScreenImage kept(kArgb);
  const Cells cells = blankCells();
  kept.update(cells, Cursor{}, {true, true});
  kept.invalidate();
  kept.update(cells, Cursor{}, {true, true});
  EXPECT_EQ(kept.changed(1, 1), hb::pc::CellBox::whole());
  EXPECT_EQ(kept.changed(25, 80), hb::pc::CellBox::whole());
}

// The icon: the glyphs as the screen draws them (a full block's ninth
// column repeated), enlarged by the largest whole multiple and centred on
// the background.
TEST(Icon, GlyphsEnlargedWholeAndCentredOnTheBackground) {
  // A full block and a blank, 18 x 16, twice in 36 x 36: rows 2 to 33.
  const auto icon = hb::pc::renderIcon("\xDB ", 0x1F, 36, kArgb);
  ASSERT_EQ(icon.size(), 36u * 36u);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 36; ++x) {
      const bool block = y >= 2 && y < 34 && x < 18;
      EXPECT_EQ(icon[static_cast<std::size_t>(y) * 36 + x],
                kArgb[block ? 15 : 1])
          << "x " << x << " y " << y;
    }
}

} // namespace

// What a window or a page shows while paused: the mark in black on grey in
// the middle of the bottom row, every other cell as it was.
TEST(PauseMark, OverTheMiddleOfTheBottomRowOnly) {
  Cells cells = blankCells();
  for (Cell &cell : cells)
    cell.code = 'x';
  const Cells shown = hb::pc::withPauseMark(cells);
  std::string mark;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int row = static_cast<int>(i) / kColumns + 1;
    const int column = static_cast<int>(i) % kColumns + 1;
    if (row == 25 && column >= 37 && column <= 44) {
      mark += static_cast<char>(shown[i].code);
      EXPECT_EQ(shown[i].attribute, 0x70) << "column " << column;
    } else {
      EXPECT_EQ(shown[i], cells[i]) << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(mark, " PAUSED ");
}
