// The PC's text screen as a display that draws pixels shows it: the cells
// and the cursor drawn with the PC font, blinking at the PC's rate, the
// pause mark over them while the program is paused, only the cells that
// changed drawn again, and the picture scaled sharp to the output's size
// (whole multiples by nearest neighbour, then one smooth step the rest of
// the way), again only where the cells' pixels changed: a cell that only
// changes colour changes only in its glyph's pixels. The window, the page and
// the GIF all draw through it, so that they show the same picture.
#pragma once

#include "pc/text_mode/cells.hpp"
#include "pc/text_mode/screen_layout.hpp"
#include "pc/text_mode/sharp_scaler.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "pc/timer/time.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hb::pc {

// The layout that fills an output of width x height pixels with the
// picture (an output already of the picture's shape, such as a canvas
// laid out at 4:3), scaled sharp: the whole multiples that fit, at least
// one, then the rest of the way.
ScreenLayout fillingLayout(int width, int height);

class PixelScreen {
public:
  explicit PixelScreen(const PixelPalette &palette);

  // The frame to show from now on.
  void show(const Cells &cells, const Cursor &cursor);
  // The pause mark over the cells, or the cells alone again.
  void showPauseMark(bool shown) { pauseMark_ = shown; }
  bool pauseMarkShown() const { return pauseMark_; }
  // Whether anything of the frame blinks, decided once a frame.
  bool blinks() const { return blinks_; }
  // When the phase last drawn gives way to the next, while anything blinks.
  std::optional<Time> nextAnimation() const;
  // Whether the picture at `now` differs from the one drawn by its blinking
  // alone.
  bool blinkChangedBy(Time now) const;

  // Draw the cells that changed into the 720 x 400 picture, in the blink
  // phase at `now`; the cell rows drawn again.
  TextScreenImage::Rows update(Time now);
  // Whether the last update drew cell row `row` (1-based) again.
  bool redrawn(int row) const { return image_.redrawn(row); }
  // The picture itself, 720 x 400, for an output that scales it itself.
  std::span<const std::uint32_t> picture() const { return image_.pixels(); }
  // Every cell drawn again at the next update.
  void invalidate() { image_.invalidate(); }

  // Where the scaled picture goes in the output, and how it is stretched;
  // all of it is drawn at the next draw.
  void scaleTo(const ScreenLayout &layout, Stretch stretch = Stretch::smooth);
  const ScreenLayout &layout() const { return layout_; }
  // All of the scaled picture drawn at the next draw, not only what changed.
  void redrawOutput() { wholeOutput_ = true; }

  // Rows of the output, [top, top + height).
  struct Band {
    int top = 0, height = 0;
    friend bool operator==(const Band &, const Band &) = default;
  };
  // The bands of one draw, top first: no more than the cell rows, kept
  // without an allocation, as a draw comes with every frame.
  class Bands {
  public:
    const Band *begin() const { return items_.data(); }
    const Band *end() const { return items_.data() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Band &operator[](std::size_t i) const { return items_[i]; }
    // A band below the last; one that meets or overlaps it joins it.
    void add(Band band);

  private:
    std::array<Band, kRows> items_{};
    std::size_t count_ = 0;
  };
  // Scale what the updates drew since the last draw into `output` (`pitch`
  // pixels a row) at the layout's place, each run of cells on its own; the
  // output's rows drawn in, in its own rows.
  Bands draw(std::uint32_t *output, int pitch) noexcept;

  // An output of the screen's own, width x height pixels, which the
  // picture fills (fillingLayout), for a display that hands its rows on
  // (a canvas, a GIF); drawn whole at the next draw.
  void fillOwnOutput(int width, int height, Stretch stretch = Stretch::smooth);
  // Draw into that output.
  Bands draw() noexcept { return draw(own_.data(), layout_.screen.width); }
  std::span<const std::uint32_t> output() const { return own_; }

private:
  TextScreenImage image_;
  Cells cells_{};
  Cursor cursor_{};
  bool pauseMark_ = false;
  bool blinks_ = false;
  BlinkPhase phase_{};
  Time phaseEnds_{};
  ScreenLayout layout_;
  std::optional<SharpScaler> scaler_;
  // The pixels of each cell changed by updates and not yet scaled into
  // the output.
  std::array<CellBox, kRows * kColumns> unscaled_{};
  bool wholeOutput_ = true;
  std::vector<std::uint32_t> own_;
};

} // namespace hb::pc
