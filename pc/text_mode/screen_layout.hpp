// Where the 720 x 400 picture goes in an output of pixels (a window, a
// canvas), and how it is scaled. Pure, so that the arithmetic is tested
// without a window.
//
// The PC showed its 720 x 400 pixels on a 4:3 monitor, each pixel 1.35
// times as tall as wide. By default the picture is shown at that shape,
// sharp: first enlarged by nearest neighbour to the largest whole multiple
// that fits (in each direction), then stretched smoothly the rest of the
// way, so that only the edges between pixels are blended. With square
// pixels it is shown at the largest whole multiple, unstretched. Either way
// it is centred and the rest of the output is the border colour.
#pragma once

namespace hb::pc {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect &, const PixelRect &) = default;
};

struct ScreenLayout {
  // The whole multiples the picture is first enlarged by.
  int prescaleX = 1, prescaleY = 1;
  // Where the picture ends up, in the output's pixels.
  PixelRect screen;
  friend bool operator==(const ScreenLayout &, const ScreenLayout &) = default;
};

// The layout in an output (a window, full screen) of outputWidth x
// outputHeight pixels.
ScreenLayout layoutScreen(int outputWidth, int outputHeight, bool squarePixels);

struct WindowSize {
  int width = 0, height = 0;
  friend bool operator==(const WindowSize &, const WindowSize &) = default;
};

// The size a window opens at: the picture at the largest whole multiple of
// its own size (720 x 540 at 4:3, 720 x 400 square) that fits the desktop's
// usable area with room for the window's frame; at least one.
WindowSize defaultWindowSize(int usableWidth, int usableHeight,
                             bool squarePixels);

} // namespace hb::pc
