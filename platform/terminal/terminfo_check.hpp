// What terminfo says of a terminal type: whether it can show the screen at
// all (asked before curses takes the terminal), and its capabilities.
#pragma once

#include <string>

namespace hb::platform {

// Empty when the terminal type `term` can be drawn on; otherwise the reason
// it cannot, for the player to read.
std::string terminfoProblem(const char *term);

// The terminal type to draw with so that colours go out by their value:
// `term` itself when its terminfo takes direct colour (the RGB capability);
// when it does not but COLORTERM says the terminal does (`colorterm` is
// "truecolor" or "24bit"), the "-direct" form of the type (xterm-256color
// becomes xterm-direct) if terminfo has one; otherwise empty.
std::string directColourType(const char *term, const char *colorterm);

// The string capability `name` of the terminal set up now (by curses), or
// empty when it has none.
std::string terminfoString(const char *name);
// The string capability `name` of the terminal set up now with its
// parameters put in, or empty when it has none.
std::string terminfoString(const char *name, int first);
std::string terminfoString(const char *name, int first, int second);
// A flag of the terminal set up now.
bool terminfoFlag(const char *name);
// The same of the terminal type `term`, with none set up: empty when the
// type or the capability is unknown.
std::string terminfoStringOf(const char *term, const char *name);

} // namespace hb::platform
