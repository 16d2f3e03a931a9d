#include "pc/text_mode/pixel_screen.hpp"

#include <algorithm>

namespace hb::pc {

ScreenLayout fillingLayout(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  return {std::max(1, width / kScreenWidth),
          std::max(1, height / kScreenHeight),
          {0, 0, width, height}};
}

PixelScreen::PixelScreen(const PixelPalette &palette) : image_(palette) {
  scaleTo(fillingLayout(kScreenWidth, kScreenHeight));
}

void PixelScreen::show(const Cells &cells, const Cursor &cursor) {
  cells_ = cells;
  cursor_ = cursor;
  blinks_ = screenBlinks(cells, cursor);
}

std::optional<Time> PixelScreen::nextAnimation() const {
  if (!blinks_)
    return std::nullopt;
  return phaseEnds_;
}

bool PixelScreen::blinkChangedBy(Time now) const {
  return blinks_ && blinkPhaseAt(now) != phase_;
}

// The mark is drawn over the cells, not kept in them.
TextScreenImage::Rows PixelScreen::update(Time now) {
  phase_ = blinkPhaseAt(now);
  phaseEnds_ = nextBlinkChange(now);
  const TextScreenImage::Rows rows = image_.update(
      pauseMark_ ? withPauseMark(cells_) : cells_, cursor_, phase_);
  for (int row = rows.first; row <= rows.last; ++row)
    unscaled_[static_cast<std::size_t>(row - 1)] =
        unscaled_[static_cast<std::size_t>(row - 1)] || image_.redrawn(row);
  return rows;
}

void PixelScreen::scaleTo(const ScreenLayout &layout, Stretch stretch) {
  layout_ = layout;
  scaler_.emplace(layout, stretch);
  wholeOutput_ = true;
}

void PixelScreen::fillOwnOutput(int width, int height, Stretch stretch) {
  scaleTo(fillingLayout(width, height), stretch);
  // Drawn whole before it is read: its old pixels do not matter.
  own_.resize(static_cast<std::size_t>(layout_.screen.width) *
              static_cast<std::size_t>(layout_.screen.height));
}

void PixelScreen::Bands::add(Band band) {
  if (count_ > 0) {
    Band &last = items_[count_ - 1];
    if (last.top + last.height >= band.top) {
      last.height = std::max(last.height, band.top + band.height - last.top);
      return;
    }
  }
  if (count_ < items_.size())
    items_[count_++] = band;
}

PixelScreen::Bands PixelScreen::draw(std::uint32_t *output,
                                     int pitch) noexcept {
  Bands bands;
  if (!scaler_)
    return bands;
  const int top = layout_.screen.y;
  if (wholeOutput_) {
    scaler_->draw(image_.pixels(), output, pitch, {0, layout_.screen.height});
    bands.add({top, layout_.screen.height});
    wholeOutput_ = false;
    unscaled_.fill(false);
    return bands;
  }
  for (int row = 1; row <= kRows; ++row) {
    if (!unscaled_[static_cast<std::size_t>(row - 1)])
      continue;
    int last = row;
    while (last < kRows && unscaled_[static_cast<std::size_t>(last)])
      ++last;
    // Runs a cell row apart may share an output row when shrunk: the
    // bands join.
    const SharpScaler::Span span =
        scaler_->rowsFor((row - 1) * kCellHeight, last * kCellHeight - 1);
    if (span.end > span.begin) {
      scaler_->draw(image_.pixels(), output, pitch, span);
      bands.add({top + span.begin, span.end - span.begin});
    }
    row = last;
  }
  unscaled_.fill(false);
  return bands;
}

} // namespace hb::pc
