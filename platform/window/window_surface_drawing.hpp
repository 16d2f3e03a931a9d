// The window drawn by the CPU straight into its own pixels (shared memory
// on X11), without a renderer: only the rows that changed are scaled by the
// pixel screen and shown, the whole window when it is new, resized, exposed
// or its border changed.
#pragma once

#include "platform/window/window_drawing.hpp"

#include <SDL.h>

namespace hb::platform {

class WindowSurfaceDrawing final : public WindowDrawing {
public:
  // `format`: the window's surface's, of 4 bytes a pixel.
  WindowSurfaceDrawing(SDL_Window *window, const SDL_PixelFormat &format,
                       bool squarePixels);
  void show(pc::TextScreenImage::Rows rows, std::uint8_t border) override;
  void redrawWhole() override { stale_ = true; }
  WindowSession::Picture readBack() override;

private:
  // Scale the picture to the surface's size, with the border around it.
  void drawWhole(SDL_Surface *surface, std::uint8_t border);

  SDL_Window *window_;
  bool squarePixels_;
  // What the window last showed whole, and whether it must be drawn whole
  // again.
  struct Drawn {
    SDL_Surface *surface = nullptr;
    int width = 0, height = 0;
    std::uint8_t border = 0;
  } drawn_;
  bool stale_ = true;
};

} // namespace hb::platform
