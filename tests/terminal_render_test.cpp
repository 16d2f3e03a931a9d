// How attributes and characters show on a terminal: the colour table for
// each kind of terminal, the eight-colour and monochrome renderings, and the
// ASCII fallback.
#include "pc/cp437.hpp"
#include "pc/text_mode/pc_palette.hpp"
#include "platform/terminal/terminal_render.hpp"
#include "platform/terminal/terminfo_check.hpp"

#include <gtest/gtest.h>

#include <curses.h>

#include <map>
#include <set>
#include <utility>

namespace {

using hb::pc::kPcPalette;
using hb::pc::Rgb;
using hb::platform::CellStyle;
using hb::platform::ColourDepth;
using hb::platform::cursesColour;
using hb::platform::depthFor;
using hb::platform::directColourType;
using hb::platform::fallbackGlyph;
using hb::platform::pairNumber;
using hb::platform::pairsNeeded;
using hb::platform::styleFor;
using hb::platform::terminalColour;

TEST(TerminalColours, PcPaletteMapsToTheCursesColourOfTheSameName) {
  const std::pair<int, int> palette[] = {
      {0, COLOR_BLACK},    {1, COLOR_BLUE},        {2, COLOR_GREEN},
      {3, COLOR_CYAN},     {4, COLOR_RED},         {5, COLOR_MAGENTA},
      {6, COLOR_YELLOW},   {7, COLOR_WHITE},       {8, 8 + COLOR_BLACK},
      {9, 8 + COLOR_BLUE}, {14, 8 + COLOR_YELLOW}, {15, 8 + COLOR_WHITE}};
  for (const auto &[pc, curses] : palette)
    EXPECT_EQ(cursesColour(pc), curses) << "PC colour " << pc;
}

// Which rendering a terminal gets from its colours and colour pairs, as
// terminfo gives them (direct-colour types say 2^24 colours).
TEST(TerminalColours, EachKindOfTerminalGetsItsDepth) {
  const struct {
    const char *kind;
    int colours, pairs;
    ColourDepth depth;
  } cases[] = {
      {"truecolor (xterm-direct)", 0x1000000, 0x10000, ColourDepth::direct},
      {"256 colours (xterm-256color)", 256, 0x10000, ColourDepth::cube},
      {"256 colours, 256 pairs (screen-256color)", 256, 256, ColourDepth::cube},
      {"88 colours (xterm-88color)", 88, 7744, ColourDepth::sixteen},
      {"16 colours (xterm-16color)", 16, 256, ColourDepth::sixteen},
      {"8 colours (xterm, linux)", 8, 64, ColourDepth::eight},
      {"16 colours, too few pairs", 16, 64, ColourDepth::eight},
      {"8 colours, too few pairs", 8, 63, ColourDepth::none},
      {"no colours (vt100)", 0, 0, ColourDepth::none},
  };
  for (const auto &c : cases)
    EXPECT_EQ(depthFor(c.colours, c.pairs), c.depth) << c.kind;
}

// The 256-colour palette's fixed entries, as terminals define them: 16-231
// the 6 x 6 x 6 cube, 232-255 the grey ramp.
hb::pc::Rgb fixedEntry(int n) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (n - 232));
    return {grey, grey, grey};
  }
  const int i = n - 16;
  return {static_cast<std::uint8_t>(kLevels[i / 36]),
          static_cast<std::uint8_t>(kLevels[i / 6 % 6]),
          static_cast<std::uint8_t>(kLevels[i % 6])};
}

int distance(hb::pc::Rgb a, hb::pc::Rgb b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

// Each PC colour goes out as the fixed entry nearest to its value, and no
// other entry is as near (the themed 0-15 are never used).
TEST(TerminalColours, With256ColoursEachPcColourIsTheNearestFixedEntry) {
  for (int pc = 0; pc < 16; ++pc) {
    const int chosen = terminalColour(pc, ColourDepth::cube);
    ASSERT_GE(chosen, 16) << "PC colour " << pc;
    ASSERT_LE(chosen, 255) << "PC colour " << pc;
    const int best = distance(fixedEntry(chosen), hb::pc::kPcPalette[pc]);
    for (int n = 16; n < 256; ++n) {
      if (n != chosen) {
        EXPECT_GT(distance(fixedEntry(n), hb::pc::kPcPalette[pc]), best)
            << "PC colour " << pc << ": entry " << n << " is as near as "
            << chosen;
      }
    }
  }
  // The sea and the score's white, as tmux shows them.
  EXPECT_EQ(terminalColour(1, ColourDepth::cube), 19);
  EXPECT_EQ(terminalColour(15, ColourDepth::cube), 231);
}

// Colours by value: the PC's own, except black, which a direct-colour
// terminal would take as its themed colour 0 (values below 8 are its own
// eight): the darkest grey there is instead.
TEST(TerminalColours, DirectColourIsThePcsOwnValue) {
  for (int pc = 1; pc < 16; ++pc) {
    const hb::pc::Rgb c = hb::pc::kPcPalette[pc];
    EXPECT_EQ(terminalColour(pc, ColourDepth::direct),
              c.red << 16 | c.green << 8 | c.blue)
        << "PC colour " << pc;
  }
  EXPECT_EQ(terminalColour(0, ColourDepth::direct), 0x010101);
}

// With sixteen or eight colours, the terminal's own of the same name; with
// none, no colour at all.
TEST(TerminalColours, SixteenAndEightAreTheTerminalsOwnAndMonoHasNone) {
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(terminalColour(pc, ColourDepth::sixteen), cursesColour(pc));
    EXPECT_EQ(terminalColour(pc, ColourDepth::eight), cursesColour(pc));
  }
  for (int attribute = 0; attribute < 256; ++attribute)
    EXPECT_EQ(
        styleFor(static_cast<std::uint8_t>(attribute), ColourDepth::none).pair,
        0);
}

// The terminal type drawn with: a direct-colour type where terminfo has one
// and the terminal takes colours by value (ncurses-term's entries).
TEST(TerminalColours, ADirectColourTypeWhereTheTerminalSaysItTakesOne) {
  const struct {
    const char *term, *colorterm, *drawnAs;
  } cases[] = {
      {"xterm-256color", "truecolor", "xterm-direct"},
      {"xterm-256color", "24bit", "xterm-direct"},
      {"tmux-256color", "truecolor", "tmux-direct"},
      {"xterm", "truecolor", "xterm-direct"},
      {"xterm-direct", nullptr, "xterm-direct"},
      {"xterm-256color", nullptr, ""},
      {"xterm-256color", "", ""},
      {"xterm-256color", "yes", ""},
      {"linux", "truecolor", ""}, // no linux-direct
      {"", "truecolor", ""},
      {nullptr, "truecolor", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(directColourType(c.term, c.colorterm), c.drawnAs)
        << (c.term ? c.term : "(unset)")
        << ", COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)");
}

// Each visible attribute of a colour rendering gets the pair of the colours
// it shows in, and no two colour combinations share one. (A foreground in
// its own background shows in the light form of the colour.)
TEST(TerminalColours, EveryColourCombinationHasItsOwnPairInRange) {
  for (const ColourDepth depth : {ColourDepth::direct, ColourDepth::cube,
                                  ColourDepth::sixteen, ColourDepth::eight}) {
    std::map<int, std::pair<int, int>> owner;
    for (int attribute = 0; attribute < 128; ++attribute) {
      const CellStyle style =
          styleFor(static_cast<std::uint8_t>(attribute), depth);
      ASSERT_GE(style.pair, 1);
      ASSERT_LT(style.pair, pairsNeeded(depth));
      if (style.hidden)
        continue;
      const int bg = attribute >> 4;
      const int shown = (attribute & 15) == bg ? bg | 8 : attribute & 15;
      const int fg = depth == ColourDepth::eight ? shown & 7 : shown;
      if (depth == ColourDepth::eight && fg == 0 && bg == 0)
        continue; // dark grey on black: shown as white on black
      const auto [it, fresh] = owner.emplace(style.pair, std::pair{fg, bg});
      EXPECT_TRUE(fresh || it->second == std::pair(fg, bg))
          << "attribute " << attribute << " shares pair " << style.pair;
    }
  }
}

TEST(TerminalColours, BrightIsItsOwnColourWithSixteenAndBoldWithEight) {
  // Bright white on blue, the game's score colour.
  const CellStyle sixteen = styleFor(0x1F, ColourDepth::sixteen);
  EXPECT_EQ(sixteen.pair, pairNumber(15, 1, ColourDepth::sixteen));
  EXPECT_FALSE(sixteen.bold);
  const CellStyle eight = styleFor(0x1F, ColourDepth::eight);
  EXPECT_EQ(eight.pair, pairNumber(7, 1, ColourDepth::eight));
  EXPECT_TRUE(eight.bold);
  EXPECT_FALSE(styleFor(0x17, ColourDepth::eight).bold);
  EXPECT_TRUE(styleFor(0x9F, ColourDepth::sixteen).blink);
}

TEST(TerminalColours, BlackOnBlackIsHidden) {
  for (const ColourDepth depth : {ColourDepth::sixteen, ColourDepth::eight}) {
    for (const int attribute : {0x00, 0x80}) {
      const CellStyle style =
          styleFor(static_cast<std::uint8_t>(attribute), depth);
      EXPECT_TRUE(style.hidden) << attribute;
      EXPECT_EQ(style.pair, pairNumber(7, 0, depth)) << attribute;
    }
  }
}

// The instructions' sample top row is blue on blue, and the pages point the
// player at what stands there; the waterline is blanks in foreground 1.
TEST(TerminalColours,
     TextInItsOwnBackgroundShowsLightAndForeground1Underlined) {
  const struct {
    int attribute;
    int fg16; // the foreground drawn with sixteen colours
    bool underline;
  } cases[] = {{0x11, 9, true}, {0x77, 15, false}, {0x91, 9, true},
               {0x19, 9, true}, {0x01, 1, true},   {0x16, 6, false},
               {0x17, 7, false}};
  for (const auto &c : cases) {
    const auto attribute = static_cast<std::uint8_t>(c.attribute);
    const int bg = (c.attribute >> 4) & 7;
    const CellStyle sixteen = styleFor(attribute, ColourDepth::sixteen);
    EXPECT_FALSE(sixteen.hidden) << c.attribute;
    EXPECT_EQ(sixteen.pair, pairNumber(c.fg16, bg, ColourDepth::sixteen))
        << c.attribute;
    EXPECT_EQ(sixteen.underline, c.underline) << c.attribute;
    const CellStyle eight = styleFor(attribute, ColourDepth::eight);
    EXPECT_EQ(eight.pair, pairNumber(c.fg16 & 7, bg, ColourDepth::eight))
        << c.attribute;
    EXPECT_EQ(eight.bold, c.fg16 >= 8) << c.attribute;
    EXPECT_EQ(eight.underline, c.underline) << c.attribute;
  }
}

TEST(TerminalColours, MonochromeRendering) {
  struct Expect {
    int attribute;
    bool underline, bold, hidden, blink;
  };
  const Expect cases[] = {
      {0x07, false, false, false, false}, // normal
      {0x01, true, false, false, false},  // foreground 1 underlined
      {0x11, true, false, false, false},
      {0x09, true, true, false, false}, // bright and underlined
      {0x0F, false, true, false, false},
      {0x1F, false, true, false, false},
      {0x00, false, false, true, false}, // attribute 0 hidden
      {0x80, false, false, true, false},
      {0x10, false, false, false, false}, // black on blue: normal
      {0x87, false, false, false, true},
  };
  for (const Expect &e : cases) {
    const CellStyle style =
        styleFor(static_cast<std::uint8_t>(e.attribute), ColourDepth::none);
    EXPECT_EQ(style.pair, 0) << e.attribute;
    EXPECT_EQ(style.underline, e.underline) << e.attribute;
    EXPECT_EQ(style.bold, e.bold) << e.attribute;
    EXPECT_EQ(style.hidden, e.hidden) << e.attribute;
    EXPECT_EQ(style.blink, e.blink) << e.attribute;
  }
}

TEST(TerminalFallback, EveryCodeIsPrintableAsciiAndLinesUseTheAlternateSet) {
  for (int code = 0; code < 256; ++code) {
    const auto glyph = fallbackGlyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph.ascii, 32) << code;
    EXPECT_LE(glyph.ascii, 126) << code;
    const bool boxDrawing = code >= 179 && code <= 218;
    EXPECT_EQ(glyph.acs != 0, boxDrawing) << code;
    if (glyph.acs != 0) {
      EXPECT_NE(std::string("jklmnqtuvwx").find(glyph.acs), std::string::npos)
          << code;
    }
    // Only the blanks fall back to a blank.
    const char32_t ch = hb::cp437::toUnicode(static_cast<std::uint8_t>(code));
    if (ch != U' ' && ch != U'\u00A0') {
      EXPECT_NE(glyph.ascii, ' ') << code;
    }
  }
}

TEST(TerminalFallback, TheGameGlyphsReadSensibly) {
  const auto ascii = [](const char *utf8) {
    return fallbackGlyph(
               static_cast<std::uint8_t>(hb::cp437::fromUtf8(utf8)[0]))
        .ascii;
  };
  EXPECT_EQ(ascii("°"), 'o');
  EXPECT_EQ(ascii("∞"), '8');
  EXPECT_EQ(ascii("■"), '#');
  EXPECT_EQ(ascii("↓"), 'v');
  EXPECT_EQ(ascii("é"), 'e');
  EXPECT_EQ(ascii("Ü"), 'U');
  EXPECT_EQ(ascii("─"), '-');
  EXPECT_EQ(ascii("│"), '|');
  EXPECT_EQ(ascii("╔"), '+');
  // The three shades and the full block stay apart.
  const std::set<char> shades = {ascii("░"), ascii("▒"), ascii("▓"),
                                 ascii("█")};
  EXPECT_EQ(shades.size(), 4u);
}

} // namespace
