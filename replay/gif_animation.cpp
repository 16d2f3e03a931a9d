#include "replay/gif_animation.hpp"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <unistd.h>

namespace hb::platform {

namespace {

// Palette index 16 is "unchanged": transparent over the picture before.
constexpr int kUnchanged = 16;
// Browsers show a frame held for less than two hundredths for a tenth of
// a second: a picture that would be held so briefly is merged into the
// next one.
constexpr long kShortestCentis = 2;
constexpr long kLongestCentis = 65535; // what a frame's delay can say

long centis(Duration t) {
  return static_cast<long>((t.count() + 5'000'000) / 10'000'000);
}

} // namespace

struct GifAnimation::Gif {
  GifFileType *file = nullptr;
};

GifAnimation::GifAnimation(int fd, int width, int height,
                           const std::array<pc::Rgb, 16> &palette)
    : gif_(std::make_unique<Gif>()), width_(width), height_(height),
      shown_(static_cast<std::size_t>(width) * height, 0),
      pending_(shown_.size(), 0), line_(static_cast<std::size_t>(width)) {
  int code = 0;
  gif_->file = EGifOpenFileHandle(fd, &code);
  if (gif_->file == nullptr) {
    ::close(fd);
    fail(code);
    return;
  }
  EGifSetGifVersion(gif_->file, true);
  std::array<GifColorType, 32> colours{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
  ColorMapObject *map =
      GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  const bool good =
      map != nullptr &&
      EGifPutScreenDesc(gif_->file, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Played over and over (the application extension browsers read).
  static const char kLoop[] = "NETSCAPE2.0";
  static const unsigned char kForever[] = {1, 0, 0};
  if (!good ||
      EGifPutExtensionLeader(gif_->file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_->file, 11, kLoop) != GIF_OK ||
      EGifPutExtensionBlock(gif_->file, 3, kForever) != GIF_OK ||
      EGifPutExtensionTrailer(gif_->file) != GIF_OK)
    fail(gif_->file->Error);
}

GifAnimation::~GifAnimation() {
  if (gif_->file != nullptr)
    EGifCloseFile(gif_->file, nullptr);
}

void GifAnimation::fail(int code) {
  if (error_.empty())
    error_ = GifErrorString(code) != nullptr ? GifErrorString(code)
                                             : "the GIF could not be written";
}

void GifAnimation::show(std::span<const std::uint8_t> picture, Duration at) {
  if (!error_.empty())
    return;
  if (havePending_ &&
      std::equal(picture.begin(), picture.end(), pending_.begin()))
    return; // the same picture goes on
  if (havePending_ && centis(at) - centis(pendingFrom_) >= kShortestCentis)
    write(at);
  if (!havePending_)
    pendingFrom_ = at; // else the brief picture's time goes to this one
  std::copy(picture.begin(), picture.end(), pending_.begin());
  havePending_ = true;
}

// The pending picture goes into the file, held until `until`: the smallest
// rectangle holding every pixel that changed, the others in it
// transparent.
void GifAnimation::write(Duration until) {
  int top = height_, bottom = -1, left = width_, right = -1;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t *a =
        shown_.data() + static_cast<std::size_t>(y) * width_;
    const std::uint8_t *b =
        pending_.data() + static_cast<std::size_t>(y) * width_;
    if (started_ && std::memcmp(a, b, static_cast<std::size_t>(width_)) == 0)
      continue;
    int l = 0, r = width_ - 1;
    if (started_) {
      while (a[l] == b[l])
        ++l;
      while (a[r] == b[r])
        --r;
    }
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (bottom < 0) // back to what shows already: one pixel, unchanged
    top = bottom = left = right = 0;
  long delay = centis(until) - writtenCentis_;
  putFrame(left, top, right - left + 1, bottom - top + 1,
           static_cast<int>(std::min(delay, kLongestCentis)));
  // A hold longer than a frame can say goes on in empty frames.
  for (delay -= kLongestCentis; delay > 0; delay -= kLongestCentis)
    putFrame(0, 0, 1, 1, static_cast<int>(std::min(delay, kLongestCentis)));
  writtenCentis_ = centis(until);
  shown_.swap(pending_);
  pending_ = shown_;
  started_ = true;
  havePending_ = false;
}

void GifAnimation::putFrame(int left, int top, int width, int height,
                            int delay) {
  if (!error_.empty())
    return;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = started_ ? kUnchanged : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_->file, left, top, width, height, false, nullptr) !=
          GIF_OK) {
    fail(gif_->file->Error);
    return;
  }
  for (int y = top; y < top + height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width_;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t now = pending_[row + left + x];
      line_[x] = started_ && shown_[row + left + x] == now ? kUnchanged : now;
    }
    if (EGifPutLine(gif_->file, line_.data(), width) != GIF_OK) {
      fail(gif_->file->Error);
      return;
    }
  }
  ++framesWritten_;
}

bool GifAnimation::finish(Duration end) {
  if (error_.empty() && havePending_)
    write(std::max(end, pendingFrom_ +
                            std::chrono::milliseconds(kShortestCentis * 10)));
  int code = 0;
  if (gif_->file != nullptr && EGifCloseFile(gif_->file, &code) != GIF_OK)
    fail(code);
  gif_->file = nullptr;
  return error_.empty();
}

} // namespace hb::platform
