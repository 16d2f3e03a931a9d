// What the window tests ask of the X server itself, apart from the tests:
// Xlib's macros do not mix with GoogleTest's names.
#include <X11/Xlib.h>

#include <string>

namespace hb::testing {

// What a window manager does when the window's close button is clicked.
bool askWindowToClose(const std::string &display, unsigned long window) {
  Display *x = XOpenDisplay(display.c_str());
  if (x == nullptr)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
  XCloseDisplay(x);
  return sent;
}

} // namespace hb::testing
