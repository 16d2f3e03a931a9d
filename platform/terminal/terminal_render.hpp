// How a cell's attribute and character show on a terminal: pure tables,
// apart from curses, so that they can be checked one by one.
#pragma once

#include <cstdint>

namespace hb::platform {

// What the terminal can show of colour.
enum class ColourDepth {
  none,    // the monochrome rendering
  eight,   // eight colours: the bright ones as bold
  sixteen, // sixteen colours: the bright ones as themselves
  cube,    // 256 colours: the nearest of the fixed cube and grey ramp
  direct,  // colours by their value: the PC's own
};

// The depth for a terminal with `colours` colours (2^24 for one that takes
// them by value) and `pairs` colour pairs, in colour.
ColourDepth depthFor(int colours, int pairs);

// The curses colour number of a PC palette colour 0-15 (PC 1 is blue, curses
// 1 is red): the terminal's own sixteen colours.
int cursesColour(int pcColour);

// The colour a PC colour 0-15 goes out as at `depth`: the terminal's own
// colour of its name with eight or sixteen, the entry of the 256-colour
// palette nearest to the PC's value, or the value itself as 0xRRGGBB.
int terminalColour(int pcColour, ColourDepth depth);

// How one attribute byte shows. `pair` is 0 when no colour is used.
struct CellStyle {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool hidden = false; // the cell shows blank in its background (black)
  friend bool operator==(const CellStyle &, const CellStyle &) = default;
};

CellStyle styleFor(std::uint8_t attribute, ColourDepth depth);

// The curses colour pair for a foreground and background colour; the
// foreground is 0-15 with sixteen colours or more and 0-7 with eight, the
// background 0-7. Pair 0 (the terminal's own colours) is never used.
int pairNumber(int foreground, int background, ColourDepth depth);
// How many colour pairs `depth` needs (the highest pair number plus one).
int pairsNeeded(ColourDepth depth);

// A character where the terminal cannot show Unicode: printable ASCII, and
// for the line-drawing characters the VT100 alternate character set letter
// that curses draws them with (0 when there is none). `ascii` is also what
// curses falls back to when the terminal has no line drawing.
struct FallbackGlyph {
  char ascii = ' ';
  char acs = 0;
};

FallbackGlyph fallbackGlyph(std::uint8_t code);

} // namespace hb::platform
