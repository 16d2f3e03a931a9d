#include "platform/terminal/terminal_render.hpp"

#include "pc/text_mode/pc_palette.hpp"

#include <array>

namespace hb::platform {

namespace {

// curses colours: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white, and 8-15 their bright forms.
constexpr std::array<int, 8> kCursesOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The entries of the 256-colour palette nearest to the PC's sixteen (from
// its fixed part, 16-255: the 6 x 6 x 6 cube and the grey ramp; 0-15 are the
// terminal's themed colours). The tests check each against the palette.
constexpr std::array<int, 16> kCubeOfPc = {16,  19, 34, 37, 124, 127, 130, 248,
                                           240, 63, 83, 87, 203, 207, 227, 231};

// Sixteen or more colours: the bright foregrounds have pairs of their own.
bool fullPalette(ColourDepth depth) {
  return depth == ColourDepth::sixteen || depth == ColourDepth::cube ||
         depth == ColourDepth::direct;
}

// The characters of the code page written in ASCII, for a terminal whose
// locale cannot show them. A line-drawing character comes with its VT100
// alternate-set letter; double lines are drawn single.
struct Fallbacks {
  std::array<FallbackGlyph, 256> glyph{};
  constexpr Fallbacks() {
    for (int c = 32; c < 127; ++c)
      glyph[c] = {static_cast<char>(c), 0};
    const char *low = " oO****o#oOMFdd*><|!PS_|^v><L-^v";
    for (int c = 0; c < 32; ++c)
      glyph[c] = {low[c], 0};
    glyph[127] = {'^', 0};
    const char *high = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>"
                       ".:%|++++++|+++++++++-++++++++-+++++++++++++#_[]\""
                       "aBGnEsutOOOd8oen=+><()/~o..vn2# ";
    for (int c = 128; c < 256; ++c)
      glyph[c] = {high[c - 128], 0};
    // Box drawing, single and double alike, in the alternate set.
    constexpr struct {
      int first, last;
      char acs;
    } lines[] = {
        {179, 179, 'x'}, {180, 182, 'u'}, {183, 184, 'k'}, {185, 185, 'u'},
        {186, 186, 'x'}, {187, 187, 'k'}, {188, 190, 'j'}, {191, 191, 'k'},
        {192, 192, 'm'}, {193, 193, 'v'}, {194, 194, 'w'}, {195, 195, 't'},
        {196, 196, 'q'}, {197, 197, 'n'}, {198, 199, 't'}, {200, 200, 'm'},
        {201, 201, 'l'}, {202, 202, 'v'}, {203, 203, 'w'}, {204, 204, 't'},
        {205, 205, 'q'}, {206, 206, 'n'}, {207, 208, 'v'}, {209, 210, 'w'},
        {211, 212, 'm'}, {213, 214, 'l'}, {215, 216, 'n'}, {217, 217, 'j'},
        {218, 218, 'l'}};
    for (const auto &run : lines)
      for (int c = run.first; c <= run.last; ++c)
        glyph[c].acs = run.acs;
  }
};

constexpr Fallbacks kFallbacks;

} // namespace

ColourDepth depthFor(int colours, int pairs) {
  const auto fits = [pairs](ColourDepth depth) {
    return pairs >= pairsNeeded(depth);
  };
  if (colours >= 0x1000000 && fits(ColourDepth::direct))
    return ColourDepth::direct;
  if (colours >= 256 && fits(ColourDepth::cube))
    return ColourDepth::cube;
  if (colours >= 16 && fits(ColourDepth::sixteen))
    return ColourDepth::sixteen;
  if (colours >= 8 && fits(ColourDepth::eight))
    return ColourDepth::eight;
  return ColourDepth::none;
}

int cursesColour(int pcColour) {
  return kCursesOfPc[pcColour & 7] + (pcColour & 8);
}

int terminalColour(int pcColour, ColourDepth depth) {
  switch (depth) {
  case ColourDepth::cube:
    return kCubeOfPc[pcColour & 15];
  case ColourDepth::direct: {
    const pc::Rgb c = pc::kPcPalette[pcColour & 15];
    const int value = c.red << 16 | c.green << 8 | c.blue;
    // Values below 8 are sent as the terminal's own eight colours (so say
    // the terminfo entries that take colours by value): black goes out as
    // the darkest grey there is instead, which shows as black.
    return value < 8 ? 0x010101 : value;
  }
  case ColourDepth::none:
  case ColourDepth::eight:
  case ColourDepth::sixteen:
    break;
  }
  return cursesColour(pcColour);
}

int pairNumber(int foreground, int background, ColourDepth depth) {
  if (fullPalette(depth))
    return 1 + background * 16 + foreground;
  return background * 8 + foreground;
}

int pairsNeeded(ColourDepth depth) {
  switch (depth) {
  case ColourDepth::sixteen:
  case ColourDepth::cube:
  case ColourDepth::direct:
    return 1 + 8 * 16;
  case ColourDepth::eight:
    return 8 * 8;
  case ColourDepth::none:
    break;
  }
  return 0;
}

CellStyle styleFor(std::uint8_t attribute, ColourDepth depth) {
  int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  const bool blink = (attribute & 0x80) != 0;
  CellStyle style;
  if (depth == ColourDepth::none) {
    // The monochrome display's own rules.
    if (foreground == 0 && background == 0) {
      style.hidden = true;
      return style;
    }
    style.underline = (foreground & 7) == 1;
    style.bold = (foreground & 8) != 0;
    style.blink = blink;
    return style;
  }
  if (foreground == 0 && background == 0) {
    style.hidden = true;
    style.pair = pairNumber(7, 0, depth);
    return style;
  }
  // Foreground 1 is underlined as on the monochrome display, so that the
  // waterline along the top row shows. Text in its own background colour
  // (the instructions' sample top row is blue on blue) is drawn in the light
  // form of that colour, so that what the pages point at can be seen.
  style.underline = (foreground & 7) == 1;
  if (foreground == background)
    foreground |= 8;
  style.blink = blink;
  if (fullPalette(depth)) {
    style.pair = pairNumber(foreground, background, depth);
    return style;
  }
  // Eight colours: bright as bold. Dark grey on black has no pair of its
  // own there (pair 0 is the terminal's); it shows as white on black.
  const int base = foreground & 7;
  style.bold = (foreground & 8) != 0;
  if (base == 0 && background == 0) {
    style.pair = pairNumber(7, 0, depth);
    style.bold = false;
    return style;
  }
  style.pair = pairNumber(base, background, depth);
  return style;
}

FallbackGlyph fallbackGlyph(std::uint8_t code) {
  return kFallbacks.glyph[code];
}

} // namespace hb::platform
