// The 720 x 400 picture scaled to where it goes in an output (a window's
// pixels, a canvas), drawn by the CPU a band of rows at a time: each pixel
// of the output is made from the picture alone, the same whether the whole
// picture is drawn or only the rows that changed, so the output can be
// brought up to date in part.
//
// Sharp scaling, as the layout says: as if enlarged by nearest neighbour
// to the whole multiples, then stretched linearly the rest of the way, so
// only the pixels on the edges between two of the picture's are blended.
// Pixels are 32-bit words of four 8-bit channels in any order.
#pragma once

#include "pc/text_mode/screen_layout.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace hb::pc {

// How the picture goes the rest of the way from the whole multiples:
// smoothly, or by nearest neighbour alone, for pixels that are a palette's
// indices and cannot be blended (a GIF's).
enum class Stretch { smooth, nearest };

class SharpScaler {
public:
  explicit SharpScaler(const ScreenLayout &layout,
                       Stretch stretch = Stretch::smooth);

  // The rows of the scaled picture (0 = its top) that the picture's pixel
  // rows first..last (inclusive, 0-based) take part in, as [begin, end).
  struct Span {
    int begin = 0, end = 0;
  };
  Span rowsFor(int first, int last) const noexcept;
  // The same across: the columns that picture columns first..last take
  // part in.
  Span columnsFor(int first, int last) const noexcept;

  // Draw rows [begin, end) of the scaled picture into `output` (of `pitch`
  // pixels a row), at the layout's place: all of its columns, or those of
  // `columns` alone.
  void draw(std::span<const std::uint32_t> picture, std::uint32_t *output,
            int pitch, Span rows) noexcept;
  void draw(std::span<const std::uint32_t> picture, std::uint32_t *output,
            int pitch, Span rows, Span columns) noexcept;

private:
  // For each pixel of the scaled picture along one direction: the two
  // pixels of the picture it blends, and the second's weight out of 256.
  struct Tap {
    int first = 0, second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> taps(int from, int to, int multiple, Stretch stretch);
  static Span spanFor(const std::vector<Tap> &taps, int first,
                      int last) noexcept;
  // Picture row `row` blended across into out[begin, end).
  void blendRow(std::span<const std::uint32_t> picture, int row,
                std::uint32_t *out, Span columns) const noexcept;

  // Runs of output columns with the same taps, which are all the same
  // pixel: a row is blended across a run at a time. With each column, the
  // run it is in.
  struct Run {
    int begin = 0, end = 0;
    Tap tap;
  };
  static std::vector<Run> runsOf(const std::vector<Tap> &taps);

  ScreenLayout layout_;
  std::vector<Tap> columns_, rows_;
  std::vector<Run> columnRuns_;
  std::vector<int> runOfColumn_;
  // Runs shorter than two pixels on average.
  bool shortRuns_ = false;
  // The width a whole multiple of the picture's (2 to 4), each pixel
  // repeated so many times across; 0 otherwise.
  int repeat_ = 0;
  // The last two picture rows blended across, kept for the next row.
  std::array<std::vector<std::uint32_t>, 2> lines_;
  std::array<int, 2> lineRows_{-1, -1};
  std::array<const std::uint32_t *, 2> linePixels_{};
  bool sameWidth_ = false;
};

} // namespace hb::pc
