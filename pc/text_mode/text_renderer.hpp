// The PC's colour text mode drawn in pixels: the 80 x 25 cells of the
// console, each 9 x 16 pixels, 720 x 400 in all. Pure: cells, cursor and
// blink phase go in, pixels come out, so tests and screenshots use it
// without a window, and every platform that shows pixels draws the same
// picture.
#pragma once

#include "pc/text_mode/cells.hpp"
#include "pc/text_mode/pc_palette.hpp"
#include "pc/timer/time.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hb::pc {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth; // 720
inline constexpr int kScreenHeight = kRows * kCellHeight;  // 400
inline constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

// The cursor: an underline on scan lines 13 and 14 of its cell.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

// The sixteen colours as pixels of the platform's own format.
using PixelPalette = std::array<std::uint32_t, 16>;
// 0xAARRGGBB in a 32-bit word (SDL's ARGB8888).
PixelPalette argbPalette();
// Red, green, blue, alpha in memory order, as a little-endian 32-bit word
// (the byte order of a web canvas's ImageData).
PixelPalette rgbaBytesPalette();

// What the blinking shows at a moment: the foreground of cells with
// attribute bit 7, and the cursor.
struct BlinkPhase {
  bool textShown = true;
  bool cursorShown = true;
  friend bool operator==(const BlinkPhase &, const BlinkPhase &) = default;
};

// The PC refreshes at 70 frames a second; a blinking foreground shows for 16
// frames and hides for 16, the cursor blinks twice as fast.
inline constexpr int kFramesPerSecond = 70;
inline constexpr int kTextBlinkFrames = 16;
inline constexpr int kCursorBlinkFrames = 8;
BlinkPhase blinkPhaseAt(Duration sinceStart);
// The first moment after `sinceStart` at which the phase changes.
Duration nextBlinkChange(Duration sinceStart);
// True when something on this screen blinks, so the picture changes with
// the phase even while the cells stand still.
bool screenBlinks(const Cells &cells, const Cursor &cursor);

// The screen as a display that draws pixels shows it while the program is
// paused: the cells with the pause mark over them.
Cells withPauseMark(Cells cells);

// Draw one cell into a 720 x 400 image (row-major, top left first). Row and
// column are 1-based. A glyph's ninth pixel column repeats its eighth for
// codes C0 to DF hex, so that horizontal lines join, and is background for
// the others.
void renderCell(std::span<std::uint32_t> image, int row, int column, Cell cell,
                bool cursorHere, BlinkPhase phase, const PixelPalette &palette);

// Draw the whole screen.
void renderScreen(std::span<std::uint32_t> image, const Cells &cells,
                  const Cursor &cursor, BlinkPhase phase,
                  const PixelPalette &palette);

// A square icon of `side` x `side` pixels: code page 437 glyphs drawn on
// one row in `attribute` as the screen draws them, enlarged by the largest
// whole multiple that fits, centred on the attribute's background.
std::vector<std::uint32_t> renderIcon(std::string_view glyphs,
                                      std::uint8_t attribute, int side,
                                      const PixelPalette &palette);

// The pixels of one cell that an update changed: its columns left..right
// and lines top..bottom (0-based, inclusive) hold every one; empty when the
// cell came out as it was.
struct CellBox {
  int left = kCellWidth, top = kCellHeight, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  // The box that holds both.
  void add(const CellBox &other);
  static constexpr CellBox whole() {
    return {0, 0, kCellWidth - 1, kCellHeight - 1};
  }
  friend bool operator==(const CellBox &, const CellBox &) = default;
};

// A 720 x 400 image kept up to date with the screen, redrawing only the
// cells that changed since the last update (for a streaming texture or a
// canvas that is uploaded in part), and telling which of their pixels
// changed (for an output scaled up, where each picture pixel is many).
class TextScreenImage {
public:
  explicit TextScreenImage(const PixelPalette &palette);

  // The cell rows redrawn by an update, 1-based and inclusive; empty when
  // nothing changed.
  struct Rows {
    int first = 0, last = -1;
    bool empty() const { return last < first; }
  };
  Rows update(const Cells &cells, const Cursor &cursor, BlinkPhase phase);
  // Whether the last update redrew cell row `row` (1-based): of the rows
  // it reports, only some may have changed.
  bool redrawn(int row) const { return redrawn_[row - 1]; }
  // Whether it redrew the cell at `row`, `column` (1-based).
  bool redrawn(int row, int column) const {
    return redrawnCells_[static_cast<std::size_t>((row - 1) * kColumns +
                                                  column - 1)];
  }
  // The pixels of that cell the last update changed. After an
  // invalidation, all of every cell's: what showed them may have lost them.
  const CellBox &changed(int row, int column) const {
    return changedBoxes_[static_cast<std::size_t>((row - 1) * kColumns +
                                                  column - 1)];
  }
  // Draw everything at the next update.
  void invalidate() { valid_ = false; }

  std::span<const std::uint32_t> pixels() const { return pixels_; }
  const PixelPalette &palette() const { return palette_; }

private:
  PixelPalette palette_;
  std::vector<std::uint32_t> pixels_;
  Cells drawn_{};
  std::array<bool, kRows> redrawn_{};
  std::array<bool, kRows * kColumns> redrawnCells_{};
  std::array<CellBox, kRows * kColumns> changedBoxes_{};
  Cursor drawnCursor_{};
  BlinkPhase drawnPhase_{};
  bool valid_ = false;
};

} // namespace hb::pc
