/*
 * Turns frames of text cells into scaled pixels in separate steps. show stores a frame, update
 * draws its changed cells into the unscaled picture and gathers their changed pixels in unscaled_,
 * and draw scales just those boxes into the output and empties them. A new layout or redrawOutput
 * sets wholeOutput_, which makes the next draw cover the entire picture instead. update also
 * records the blink phase it drew, from which nextAnimation and blinkChangedBy answer.
 */
#include "pc/text_mode/pixel_screen.hpp"

#include <algorithm>

namespace hb::pc {

ScreenLayout fillingLayout(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // A side shorter than the picture's would divide to 0, so each multiple is held to at least 1.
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
  // Boxes add up over several updates, so a change is not lost when no draw comes between them.
  for (int row = rows.first; row <= rows.last; ++row)
    if (image_.redrawn(row))
      for (int column = 1; column <= kColumns; ++column)
        unscaled_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)]
            .add(image_.changed(row, column));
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
      // The max keeps a band that lies inside the last from shortening it; 16 rows from row 0,
      // then 16 from row 16, become one band of 32.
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
    unscaled_.fill(CellBox{});
    return bands;
  }
  // A cell row's runs of changed cells, those a cell or two apart as one
  // (fewer, longer copies), each drawn as the box that holds their changed
  // pixels.
  constexpr int kJoinedGap = 2;
  for (int row = 0; row < kRows; ++row) {
    const CellBox *cell = unscaled_.data() + row * kColumns;
    SharpScaler::Span drawnRows{};
    for (int column = 0; column < kColumns; ++column) {
      if (cell[column].empty())
        continue;
      CellBox box = cell[column];
      int last = column;
      // The reach moves on with last: changed columns 5 and 8 join, but 5 and 9 do not unless one
      // between them changed too.
      for (int next = column + 1;
           next < kColumns && next <= last + kJoinedGap + 1; ++next)
        if (!cell[next].empty()) {
          box.add(cell[next]);
          last = next;
        }
      const SharpScaler::Span rows = scaler_->rowsFor(
          row * kCellHeight + box.top, row * kCellHeight + box.bottom);
      // A box's left and right count from its own cell, so the run's edges come from its first and
      // last cells, not from the joined box.
      const SharpScaler::Span columns =
          scaler_->columnsFor(column * kCellWidth + cell[column].left,
                              last * kCellWidth + cell[last].right);
      // A nearest stretch that shrinks can skip these picture rows, which leaves no output row to
      // draw.
      if (rows.end > rows.begin) {
        scaler_->draw(image_.pixels(), output, pitch, rows, columns);
        drawnRows =
            drawnRows.end > drawnRows.begin
                ? SharpScaler::Span{std::min(drawnRows.begin, rows.begin),
                                    std::max(drawnRows.end, rows.end)}
                : rows;
      }
      column = last;
    }
    // Cell rows may share an output row when shrunk: the bands join.
    if (drawnRows.end > drawnRows.begin)
      bands.add({top + drawnRows.begin, drawnRows.end - drawnRows.begin});
  }
  unscaled_.fill(CellBox{});
  return bands;
}

} // namespace hb::pc
