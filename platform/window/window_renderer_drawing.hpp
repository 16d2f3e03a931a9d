// The window drawn by an SDL renderer (a graphics device's, or SDL's own
// software renderer for a window of another depth): the pixel screen's
// picture at its own 720 x 400 in a streaming texture, the rows that
// changed uploaded, and scaled by the renderer to the window's layout:
// whole multiples by nearest neighbour into a texture that keeps them,
// then one smooth stretch the rest of the way.
#pragma once

#include "pc/text_mode/screen_layout.hpp"
#include "platform/window/window_drawing.hpp"

#include <SDL.h>

#include <memory>

namespace hb::platform {

struct RendererDeleter {
  void operator()(SDL_Renderer *renderer) const {
    SDL_DestroyRenderer(renderer);
  }
};
using Renderer = std::unique_ptr<SDL_Renderer, RendererDeleter>;

class WindowRendererDrawing final : public WindowDrawing {
public:
  WindowRendererDrawing(Renderer renderer, bool squarePixels);
  void show(pc::TextScreenImage::Rows rows, std::uint8_t border) override;
  void resetTextures() override;
  // The back buffer's content after a present is not kept by every
  // renderer: the picture is drawn again and read before it is shown.
  WindowSession::Picture readBack() override;

private:
  struct Texture {
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0;
    Texture() = default;
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;
    ~Texture() { reset(); }
    void reset();
  };

  void uploadRows(pc::TextScreenImage::Rows rows);
  void compose();
  void prescale(const pc::ScreenLayout &layout, pc::TextScreenImage::Rows rows);

  // Declared before the textures, so that it goes after them.
  Renderer renderer_;
  bool squarePixels_;
  std::uint8_t border_ = 0;
  Texture screenTexture_; // 720 x 400, the pixel screen's picture
  Texture prescaled_;     // the picture at a whole multiple
  // Rows drawn into the screen texture but not yet into `prescaled_`.
  pc::TextScreenImage::Rows pendingRows_{1, pc::kRows};
};

} // namespace hb::platform
