// The game in a window of its own: the PC's colour text mode drawn pixel
// for pixel with the PC font (SDL2 video), and the keyboard's own key-down
// events. The window implements the console's Host and Display; the sound
// is the same SDL audio as the terminal's.
#pragma once

#include "platform/platform.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::platform {

struct WindowOptions {
  // 720 x 400 square pixels at a whole multiple, instead of the 4:3 shape.
  bool squarePixels = false;
  // The window's icon: code page 437 glyphs drawn on one row with the PC
  // font in this attribute. None when empty.
  std::string iconGlyphs;
  std::uint8_t iconAttribute = 0x1F;
};

// No window can be opened (no display, no video driver).
struct WindowError : PlatformError {
  using PlatformError::PlatformError;
};

// True when the environment names a display a window can open on (X11 or
// Wayland).
bool displayAvailable();

class WindowSession final : public PlatformSession {
public:
  explicit WindowSession(const WindowOptions &options);
  ~WindowSession() override;
  WindowSession(const WindowSession &) = delete;
  WindowSession &operator=(const WindowSession &) = delete;

  Host &host() override;
  Display &display() override;

  // The window's picture as it was last presented, read back from the
  // renderer: width x height pixels, 0xAARRGGBB, row-major. For tests.
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
  };
  Picture readBack();
  // The window's size in points, as if the user had dragged it.
  void resize(int width, int height);
  void setFullScreen(bool on);
  bool fullScreen() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace hb::platform
