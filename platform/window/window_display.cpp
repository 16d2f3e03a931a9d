/*
 * Keeps the last frame's cells and border and draws them through the window's drawing path. New
 * frames, pause mark changes and blinks all end in refresh(), which updates the pixel screen to
 * the clock's time and passes on the rows that update drew.
 */
#include "platform/window/window_display.hpp"

namespace hb::platform {

WindowDisplay::WindowDisplay(Host &clock, SDL_Window *window,
                             WindowDrawing &drawing, Duration frameInterval)
    : clock_(clock), window_(window), drawing_(drawing),
      frameInterval_(frameInterval) {}

void WindowDisplay::present(const Frame &frame) {
  cells_ = frame.cells;
  // Keeps the border within the 16 colours: 17 becomes 1.
  border_ = frame.border & 15;
  presented_ = true;
  drawing_.screen().show(frame.cells, frame.cursor);
  refresh();
}

// Draws nothing itself: it marks the picture stale for the next refresh().
void WindowDisplay::resized() {
  drawing_.screen().invalidate();
  drawing_.redrawWhole();
}

void WindowDisplay::showPauseMark(bool shown) {
  if (drawing_.screen().pauseMarkShown() == shown)
    return;
  drawing_.screen().showPauseMark(shown);
  // Before the first frame the mark is only stored; present() then draws it.
  if (presented_)
    refresh();
}

std::optional<Time> WindowDisplay::nextAnimation() {
  // No time is given while there is nothing to blink.
  if (!presented_ || hidden())
    return std::nullopt;
  return drawing_.screen().nextAnimation();
}

void WindowDisplay::animate(Time now) {
  if (drawing_.screen().blinkChangedBy(now))
    refresh();
}

// Nothing is drawn while nothing shows; the window is drawn again whole
// when it shows again.
void WindowDisplay::refresh() {
  if (hidden())
    return;
  drawing_.show(drawing_.screen().update(clock_.now()), border_);
}

bool WindowDisplay::hidden() const {
  return (SDL_GetWindowFlags(window_) &
          (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

} // namespace hb::platform

namespace hb::platform {

void WindowDisplay::showChallenge(const std::string &code) {
  SDL_SetWindowTitle(window_, ("HULL BREAKER - challenge " + code).c_str());
}

} // namespace hb::platform
