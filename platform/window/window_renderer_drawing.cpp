#include "platform/window/window_renderer_drawing.hpp"

#include "pc/text_mode/pc_palette.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace hb::platform {

namespace {

// The largest whole multiple the picture is first enlarged by: beyond it
// the smooth stretch blends less than a quarter of a pixel at each edge,
// and the buffer grows with the window.
constexpr int kMaxPrescale = 4;

} // namespace

void WindowRendererDrawing::Texture::reset() {
  if (texture != nullptr)
    SDL_DestroyTexture(texture);
  texture = nullptr;
  width = height = 0;
}

WindowRendererDrawing::WindowRendererDrawing(Renderer renderer,
                                             bool squarePixels)
    : WindowDrawing(pc::argbPalette()), renderer_(std::move(renderer)),
      squarePixels_(squarePixels) {
  resetTextures();
}

void WindowRendererDrawing::resetTextures() {
  prescaled_.reset();
  screenTexture_.reset();
  screenTexture_.texture = SDL_CreateTexture(
      renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
      pc::kScreenWidth, pc::kScreenHeight);
  if (screenTexture_.texture == nullptr)
    throw WindowError(std::string("cannot draw in a window: ") +
                      SDL_GetError());
  screenTexture_.width = pc::kScreenWidth;
  screenTexture_.height = pc::kScreenHeight;
  screen_.invalidate();
}

void WindowRendererDrawing::show(pc::TextScreenImage::Rows rows,
                                 std::uint8_t border) {
  border_ = border;
  uploadRows(rows);
  compose();
  SDL_RenderPresent(renderer_.get());
}

WindowSession::Picture WindowRendererDrawing::readBack() {
  WindowSession::Picture picture;
  compose();
  SDL_GetRendererOutputSize(renderer_.get(), &picture.width, &picture.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        picture.height);
  SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                       picture.pixels.data(), picture.width * 4);
  SDL_RenderPresent(renderer_.get());
  return picture;
}

void WindowRendererDrawing::uploadRows(pc::TextScreenImage::Rows rows) {
  if (rows.empty())
    return;
  const SDL_Rect area{0, (rows.first - 1) * pc::kCellHeight, pc::kScreenWidth,
                      (rows.last - rows.first + 1) * pc::kCellHeight};
  SDL_UpdateTexture(screenTexture_.texture, &area,
                    screen_.picture().data() + area.y * pc::kScreenWidth,
                    pc::kScreenWidth * 4);
  if (pendingRows_.empty()) {
    pendingRows_ = rows;
  } else {
    pendingRows_.first = std::min(pendingRows_.first, rows.first);
    pendingRows_.last = std::max(pendingRows_.last, rows.last);
  }
}

void WindowRendererDrawing::compose() {
  SDL_Renderer *renderer = renderer_.get();
  // The whole of the window, whatever size it has just taken.
  SDL_RenderSetViewport(renderer, nullptr);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  pc::ScreenLayout layout = pc::layoutScreen(width, height, squarePixels_);
  const pc::Rgb surround = pc::kPcPalette[border_];
  SDL_SetRenderDrawColor(renderer, surround.red, surround.green, surround.blue,
                         255);
  const SDL_Rect target{layout.screen.x, layout.screen.y, layout.screen.width,
                        layout.screen.height};
  // The surround only, not the whole window: the picture covers the rest
  // (clearing it first costs a software renderer a pass over every pixel).
  const SDL_Rect bars[] = {
      {0, 0, width, target.y},
      {0, target.y + target.h, width, height - target.y - target.h},
      {0, target.y, target.x, target.h},
      {target.x + target.w, target.y, width - target.x - target.w, target.h}};
  for (const SDL_Rect &bar : bars)
    if (bar.w > 0 && bar.h > 0)
      SDL_RenderFillRect(renderer, &bar);
  const bool whole =
      layout.screen.width == pc::kScreenWidth * layout.prescaleX &&
      layout.screen.height == pc::kScreenHeight * layout.prescaleY;
  if (whole || (layout.prescaleX == 1 && layout.prescaleY == 1)) {
    // One step: whole multiples by nearest neighbour, or a smooth stretch
    // from the picture itself.
    SDL_SetTextureScaleMode(screenTexture_.texture,
                            whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // The rows stay pending for the texture of whole multiples, should
    // the window need it again.
    SDL_RenderCopy(renderer, screenTexture_.texture, nullptr, &target);
    return;
  }
  layout.prescaleX = std::min(layout.prescaleX, kMaxPrescale);
  layout.prescaleY = std::min(layout.prescaleY, kMaxPrescale);
  prescale(layout, pendingRows_);
  pendingRows_ = {};
  SDL_RenderCopy(renderer, prescaled_.texture, nullptr, &target);
}

// The picture at whole multiples, by nearest neighbour, into a texture that
// keeps it: only the rows that changed are drawn again.
void WindowRendererDrawing::prescale(const pc::ScreenLayout &layout,
                                     pc::TextScreenImage::Rows rows) {
  SDL_Renderer *renderer = renderer_.get();
  const int width = pc::kScreenWidth * layout.prescaleX;
  const int height = pc::kScreenHeight * layout.prescaleY;
  if (prescaled_.texture == nullptr || prescaled_.width != width ||
      prescaled_.height != height) {
    prescaled_.reset();
    prescaled_.texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_TARGET, width, height);
    prescaled_.width = width;
    prescaled_.height = height;
    rows = {1, pc::kRows};
    if (prescaled_.texture == nullptr)
      return;
    SDL_SetTextureScaleMode(prescaled_.texture, SDL_ScaleModeLinear);
  }
  if (rows.empty())
    return;
  SDL_SetTextureScaleMode(screenTexture_.texture, SDL_ScaleModeNearest);
  const SDL_Rect from{0, (rows.first - 1) * pc::kCellHeight, pc::kScreenWidth,
                      (rows.last - rows.first + 1) * pc::kCellHeight};
  const SDL_Rect to{0, from.y * layout.prescaleY, width,
                    from.h * layout.prescaleY};
  SDL_SetRenderTarget(renderer, prescaled_.texture);
  SDL_RenderCopy(renderer, screenTexture_.texture, &from, &to);
  SDL_SetRenderTarget(renderer, nullptr);
}

} // namespace hb::platform
