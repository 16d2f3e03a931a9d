// Whether a terminal type can show the screen at all, asked of terminfo
// before curses takes the terminal.
#pragma once

#include <string>

namespace hb::platform {

// Empty when the terminal type `term` can be drawn on; otherwise the reason
// it cannot, for the player to read.
std::string terminfoProblem(const char *term);

} // namespace hb::platform
