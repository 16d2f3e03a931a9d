// What the window needs to know of X11 beyond SDL, in a file of its own so
// that the X headers' names stay out of the rest of the window.
#pragma once

#include <SDL.h>

namespace hb::platform {

// The descriptor of the window's connection to its X server, or -1 when the
// window is not on X11.
int x11Connection(SDL_Window *window);

} // namespace hb::platform
