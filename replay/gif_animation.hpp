// An animated GIF written as pictures come (giflib): each picture of
// palette indices from the moment it is shown, held until the next one
// that differs; only the rectangle that changed is stored, with the
// pixels inside it that did not change transparent.
#pragma once

#include "pc/text_mode/pc_palette.hpp"
#include "platform/platform.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hb::platform {

class GifAnimation {
public:
  // Writes to the open descriptor `fd` (taken over: closed at the end).
  GifAnimation(int fd, int width, int height,
               const std::array<pc::Rgb, 16> &palette);
  ~GifAnimation();
  GifAnimation(const GifAnimation &) = delete;
  GifAnimation &operator=(const GifAnimation &) = delete;

  // The picture (width x height indices 0 to 15, row-major) shown from
  // `at` on. Times never go down; the first picture starts the animation.
  void show(std::span<const std::uint8_t> picture, Duration at);
  // The last picture is held until `end`; the file is complete. False
  // (and error()) when writing failed at any point.
  bool finish(Duration end);
  const std::string &error() const { return error_; }

  // What has gone into the file so far.
  long framesWritten() const { return framesWritten_; }

private:
  void write(Duration until);
  void putFrame(int left, int top, int width, int height, int delay);
  void fail(int code);

  struct Gif;
  std::unique_ptr<Gif> gif_;
  int width_, height_;
  std::vector<std::uint8_t> shown_;   // the picture the file shows so far
  std::vector<std::uint8_t> pending_; // the next one, not written yet
  std::vector<std::uint8_t> line_;
  bool started_ = false, havePending_ = false;
  Duration pendingFrom_{};
  long writtenCentis_ = 0; // the file's time so far, in its hundredths
  long framesWritten_ = 0;
  std::string error_;
};

} // namespace hb::platform
