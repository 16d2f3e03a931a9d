// How the window's picture is drawn: the pixel screen's picture, scaled
// sharp to the window's layout with the border colour around it, by the
// CPU into the window's own pixels (window_surface_drawing) or by an SDL
// renderer from a texture (window_renderer_drawing). The display updates
// the screen; a drawing shows what the update drew.
#pragma once

#include "pc/text_mode/pixel_screen.hpp"
#include "platform/window/window_session.hpp"

#include <cstdint>

namespace hb::platform {

class WindowDrawing {
public:
  virtual ~WindowDrawing() = default;
  WindowDrawing(const WindowDrawing &) = delete;
  WindowDrawing &operator=(const WindowDrawing &) = delete;

  // The screen the display updates, in this drawing's own pixels.
  pc::PixelScreen &screen() { return screen_; }
  // Show the cell rows the screen's last update drew, with the border
  // colour (0 to 15) around the picture.
  virtual void show(pc::TextScreenImage::Rows rows, std::uint8_t border) = 0;
  // The whole window drawn at the next show: it was resized or exposed.
  virtual void redrawWhole() {}
  // The renderer lost its textures: they are made again.
  virtual void resetTextures() {}
  // The window's picture as last shown, read back.
  virtual WindowSession::Picture readBack() = 0;

protected:
  explicit WindowDrawing(const pc::PixelPalette &palette) : screen_(palette) {}

  pc::PixelScreen screen_;
};

} // namespace hb::platform
