/*
 * Paints a text-mode picture into the window's own SDL surface, scaling in software. A caller
 * hands show the changed rows and the border colour; show fetches and locks the surface, then
 * either updates the redrawn bands or passes the locked surface to drawWhole, which lays the
 * picture out anew and fills the border. drawn_ and stale_ carry the state from one call to the
 * next and decide which path is taken.
 */
#include "platform/window/window_surface_drawing.hpp"

#include "pc/text_mode/pc_palette.hpp"
#include "pc/text_mode/screen_layout.hpp"

#include <cstddef>
#include <vector>

namespace hb::platform {

namespace {

// The sixteen colours as pixels of a surface's format.
pc::PixelPalette paletteIn(const SDL_PixelFormat &format) {
  pc::PixelPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = SDL_MapRGB(&format, pc::kPcPalette[i].red,
                            pc::kPcPalette[i].green, pc::kPcPalette[i].blue);
  return palette;
}

} // namespace

WindowSurfaceDrawing::WindowSurfaceDrawing(SDL_Window *window,
                                           const SDL_PixelFormat &format,
                                           bool squarePixels)
    : WindowDrawing(paletteIn(format)), window_(window),
      squarePixels_(squarePixels) {}

// The surface is fetched anew on each call because SDL replaces it when the window is resized.
// Pixels are written as 32-bit values, so a surface of another pixel size is left alone.
void WindowSurfaceDrawing::show(pc::TextScreenImage::Rows rows,
                                std::uint8_t border) {
  SDL_Surface *surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4)
    return;
  // A new surface holds none of the earlier picture, so a changed pointer, size or border calls
  // for a whole drawing even when `rows` is empty.
  const bool whole = stale_ || surface != drawn_.surface ||
                     surface->w != drawn_.width ||
                     surface->h != drawn_.height || border != drawn_.border;
  if (!whole && rows.empty())
    return;
  // When the lock fails, drawn_ and stale_ stay as they were, so a whole drawing that was due is
  // still due at the next call.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    return;
  if (whole) {
    drawWhole(surface, border);
    return;
  }
  // Each run of rows redrawn, on its own.
  const pc::PixelRect &place = screen_.layout().screen;
  std::vector<SDL_Rect> shown;
  // SDL's pitch counts bytes and draw takes pixels: a pitch of 2560 bytes is 640 pixels a row. The
  // pitch may be larger than the width, so the width cannot stand in for it.
  for (const pc::PixelScreen::Band &band : screen_.draw(
           static_cast<std::uint32_t *>(surface->pixels), surface->pitch / 4))
    shown.push_back({place.x, band.top, place.width, band.height});
  if (SDL_MUSTLOCK(surface))
    SDL_UnlockSurface(surface);
  if (!shown.empty())
    SDL_UpdateWindowSurfaceRects(window_, shown.data(),
                                 static_cast<int>(shown.size()));
}

// Expects the surface already locked by show where it needs locking, and unlocks it before showing
// it. `border` is an index into kPcPalette and must lie within it.
void WindowSurfaceDrawing::drawWhole(SDL_Surface *surface,
                                     std::uint8_t border) {
  screen_.scaleTo(pc::layoutScreen(surface->w, surface->h, squarePixels_));
  const pc::Rgb surround = pc::kPcPalette[border];
  const Uint32 colour =
      SDL_MapRGB(surface->format, surround.red, surround.green, surround.blue);
  const pc::PixelRect &p = screen_.layout().screen;
  // The bars go above, below, left and right of the picture without overlapping. With a picture of
  // 640x400 at (80, 100) in a surface of 800x600, they are 800x100 at the top, 800x100 from y 500,
  // and 80x400 at x 0 and x 720. A bar with no width or height is skipped.
  const SDL_Rect bars[] = {
      {0, 0, surface->w, p.y},
      {0, p.y + p.height, surface->w, surface->h - p.y - p.height},
      {0, p.y, p.x, p.height},
      {p.x + p.width, p.y, surface->w - p.x - p.width, p.height}};
  for (const SDL_Rect &bar : bars)
    if (bar.w > 0 && bar.h > 0)
      SDL_FillRect(surface, &bar, colour);
  screen_.draw(static_cast<std::uint32_t *>(surface->pixels),
               surface->pitch / 4);
  if (SDL_MUSTLOCK(surface))
    SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
  drawn_ = {surface, surface->w, surface->h, border};
  stale_ = false;
}

// What the window shows, as it is now.
WindowSession::Picture WindowSurfaceDrawing::readBack() {
  WindowSession::Picture picture;
  SDL_Surface *surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr)
    return picture;
  picture.width = surface->w;
  picture.height = surface->h;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        picture.height);
  // The copy is packed, width * 4 bytes a row, whatever the surface's pitch, and in ARGB8888
  // whatever its format.
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format,
                    surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                    picture.pixels.data(), picture.width * 4);
  return picture;
}

} // namespace hb::platform
