/*
 * Works out, in whole numbers, the multiples and the centred place of the picture in an output,
 * and the opening size of a window. Division rounds down, so a multiple is one that fits; a lower
 * limit of 1 takes over where none does.
 */
#include "pc/text_mode/screen_layout.hpp"

#include "pc/text_mode/text_renderer.hpp"

#include <algorithm>

namespace hb::pc {

namespace {

// The picture's height at the 4:3 shape: 720 x 3 / 4.
constexpr int kMonitorHeight = kScreenWidth * 3 / 4; // 540
// Room left around a new window for its frame and the desktop's panels.
constexpr int kFrameRoom = 64;

PixelRect centred(int outputWidth, int outputHeight, int width, int height) {
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width,
          height};
}

} // namespace

ScreenLayout layoutScreen(int outputWidth, int outputHeight,
                          bool squarePixels) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  ScreenLayout layout;
  if (squarePixels) {
    // An output of 1920 x 1080 gives min(2, 2) = 2, so 1440 x 800 at (240, 140).
    const int k =
        std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
    if (k >= 1) {
      layout.prescaleX = layout.prescaleY = k;
      layout.screen = centred(outputWidth, outputHeight, kScreenWidth * k,
                              kScreenHeight * k);
      return layout;
    }
    // Smaller than the picture itself: shrink it, keeping its shape.
    const int height =
        std::min(outputHeight, outputWidth * kScreenHeight / kScreenWidth);
    // An output of 360 x 300 gives height 200 and so width 360; the multiples stay 1.
    const int width = height * kScreenWidth / kScreenHeight;
    layout.screen = centred(outputWidth, outputHeight, std::max(width, 1),
                            std::max(height, 1));
    return layout;
  }
  const int height = std::max(1, std::min(outputHeight, outputWidth * 3 / 4));
  const int width = std::max(1, std::min(outputWidth, height * 4 / 3));
  // The two multiples may differ: 1600 x 1200 gives 2 across and 3 down.
  layout.prescaleX = std::max(1, width / kScreenWidth);
  layout.prescaleY = std::max(1, height / kScreenHeight);
  layout.screen = centred(outputWidth, outputHeight, width, height);
  return layout;
}

WindowSize defaultWindowSize(int usableWidth, int usableHeight,
                             bool squarePixels) {
  const int unitHeight = squarePixels ? kScreenHeight : kMonitorHeight;
  // A usable 1920 x 1040 at 4:3 gives min(1856 / 720, 976 / 540) = 1. The max also covers an area
  // smaller than the frame's room, where the quotient is not positive.
  const int k = std::max(1, std::min((usableWidth - kFrameRoom) / kScreenWidth,
                                     (usableHeight - kFrameRoom) / unitHeight));
  return {kScreenWidth * k, unitHeight * k};
}

} // namespace hb::pc
