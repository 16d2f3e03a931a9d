/*
 * Gets the window's native handles from SDL and returns the X connection's descriptor, or -1 for
 * another video driver or a failed query.
 */
#include "platform/window/window_x11.hpp"

#include <SDL_syswm.h>

namespace hb::platform {

int x11Connection(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of `info`, so it must be filled in before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

} // namespace hb::platform
