/*
 * Turns text cells into 32-bit pixels, with the blinking worked out from elapsed time alone.
 * Drawing goes through drawCellPixels: renderCell points it straight at the picture, while
 * TextScreenImage::update has redrawCell draw into a small buffer first, so that old and new
 * pixels can be compared before the old are overwritten. update picks its cells by comparing the
 * screen with what its previous call recorded; the free functions keep no state.
 */
#include "pc/text_mode/text_renderer.hpp"

#include "pc/text_mode/pc_font.hpp"

#include <algorithm>

namespace hb::pc {

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;

// Frames counted at the PC's refresh rate, from the start.
std::int64_t frameAt(Duration sinceStart) {
  return sinceStart.count() * kFramesPerSecond / 1'000'000'000;
}

// Frame 8 starts at 8,000,000,000 / 70 = 114,285,714.3 ns: at 114,285,715 frameAt gives 8, while
// at 114,285,714 it would still give 7 and nextBlinkChange would name a moment with the old phase.
Duration frameStart(std::int64_t frame) {
  // Rounded up, so that the frame at this moment is `frame` itself.
  return Duration{(frame * 1'000'000'000 + kFramesPerSecond - 1) /
                  kFramesPerSecond};
}

// Codes C0 to DF hex are the line-drawing block: their ninth column repeats
// the eighth.
bool extendsNinthColumn(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

// The sixteen colours, opaque, with red and blue at the given bit positions
// of the word and green between them.
PixelPalette opaquePalette(int redShift, int blueShift) {
  PixelPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb c = kPcPalette[i];
    palette[i] = 0xFF000000u | std::uint32_t{c.red} << redShift |
                 std::uint32_t{c.green} << 8 |
                 std::uint32_t{c.blue} << blueShift;
  }
  return palette;
}

} // namespace

PixelPalette argbPalette() { return opaquePalette(16, 0); }

PixelPalette rgbaBytesPalette() { return opaquePalette(0, 16); }

BlinkPhase blinkPhaseAt(Duration sinceStart) {
  const std::int64_t frame = frameAt(sinceStart);
  // Over a cycle of 32 frames, 0 to 7 show both, 8 to 15 the text, 16 to 23 the cursor, 24 to 31
  // neither.
  return {(frame / kTextBlinkFrames) % 2 == 0,
          (frame / kCursorBlinkFrames) % 2 == 0};
}

Duration nextBlinkChange(Duration sinceStart) {
  // The cursor's half period divides the text's, so every change of either
  // falls on a multiple of the cursor's.
  const std::int64_t frame = frameAt(sinceStart);
  return frameStart((frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames);
}

bool screenBlinks(const Cells &cells, const Cursor &cursor) {
  return cursor.visible ||
         std::any_of(cells.begin(), cells.end(), [](const Cell &cell) {
           return (cell.attribute & kBlinkBit) != 0;
         });
}

Cells withPauseMark(Cells cells) {
  for (int k = 0; k < kPauseMarkWidth; ++k)
    cells[static_cast<std::size_t>(kPauseMarkFirst + k)] = pauseMarkCell(k);
  return cells;
}

namespace {

// One cell's 9 x 16 pixels into `out`, `stride` pixels a line.
void drawCellPixels(std::uint32_t *out, int stride, Cell cell, bool cursorHere,
                    BlinkPhase phase, const PixelPalette &palette) {
  // Three bits of background, as bit 7 is the blink: attribute 9E hex is colour 14 on colour 1,
  // blinking.
  const std::uint32_t background = palette[(cell.attribute >> 4) & 7];
  // A hidden cell is still drawn in full, both colours alike, so the cursor's lines vanish with
  // its glyph.
  const bool hidden = (cell.attribute & kBlinkBit) != 0 && !phase.textShown;
  const std::uint32_t foreground =
      hidden ? background : palette[cell.attribute & 15];
  const Glyph &glyph = kPcFont[cell.code];
  const bool ninth = extendsNinthColumn(cell.code);
  const bool cursorShown = cursorHere && phase.cursorShown;
  for (int line = 0; line < kCellHeight; ++line, out += stride) {
    // The cursor lights its lines in the cell's foreground colour, as if
    // the glyph were solid there.
    const bool cursorLine =
        cursorShown && line >= kCursorFirstLine && line <= kCursorLastLine;
    const std::uint8_t bits = cursorLine ? 0xFF : glyph[line];
    for (int x = 0; x < kGlyphWidth; ++x)
      out[x] = (bits & (0x80 >> x)) != 0 ? foreground : background;
    // Bit 0 is the eighth pixel. A cursor line sets it too, but outside C0 to DF the ninth stays
    // background, leaving the cursor eight pixels wide.
    out[kGlyphWidth] = ninth && (bits & 1) != 0 ? foreground : background;
  }
}

std::uint32_t *cellPixels(std::span<std::uint32_t> image, int row, int column) {
  return image.data() + (row - 1) * kCellHeight * kScreenWidth +
         (column - 1) * kCellWidth;
}

// The cell drawn apart, then copied over the picture's line by line; the
// pixels that differed.
CellBox redrawCell(std::span<std::uint32_t> image, int row, int column,
                   Cell cell, bool cursorHere, BlinkPhase phase,
                   const PixelPalette &palette) {
  std::array<std::uint32_t, kCellWidth * kCellHeight> fresh;
  drawCellPixels(fresh.data(), kCellWidth, cell, cursorHere, phase, palette);
  CellBox box;
  std::uint32_t *out = cellPixels(image, row, column);
  const std::uint32_t *in = fresh.data();
  for (int line = 0; line < kCellHeight;
       ++line, out += kScreenWidth, in += kCellWidth) {
    if (std::equal(in, in + kCellWidth, out))
      continue;
    // The check above found a difference, so both scans stop inside the line; they must run before
    // the copy, which makes the lines equal. Pixels differing at 2 and 5 give 2..5, the equal ones
    // between included.
    int first = 0, last = kCellWidth - 1;
    while (out[first] == in[first])
      ++first;
    while (out[last] == in[last])
      --last;
    std::copy(in, in + kCellWidth, out);
    box.add({first, line, last, line});
  }
  return box;
}

} // namespace

void CellBox::add(const CellBox &other) {
  if (other.empty())
    return;
  // An empty box starts at 9, 16, -1, -1, so the first one added replaces it: {2, 3, 5, 3} then
  // {1, 7, 4, 7} give {1, 3, 5, 7}.
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

void renderCell(std::span<std::uint32_t> image, int row, int column, Cell cell,
                bool cursorHere, BlinkPhase phase,
                const PixelPalette &palette) {
  drawCellPixels(cellPixels(image, row, column), kScreenWidth, cell, cursorHere,
                 phase, palette);
}

void renderScreen(std::span<std::uint32_t> image, const Cells &cells,
                  const Cursor &cursor, BlinkPhase phase,
                  const PixelPalette &palette) {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      renderCell(image, row, column, cells[(row - 1) * kColumns + column - 1],
                 cursor.visible && cursor.row == row && cursor.column == column,
                 phase, palette);
}

TextScreenImage::TextScreenImage(const PixelPalette &palette)
    : palette_(palette), pixels_(kScreenPixels, palette[0]) {}

TextScreenImage::Rows TextScreenImage::update(const Cells &cells,
                                              const Cursor &cursor,
                                              BlinkPhase phase) {
  const auto cursorAt = [](const Cursor &c, int row, int column) {
    return c.visible && c.row == row && c.column == column;
  };
  const bool textPhaseChanged = phase.textShown != drawnPhase_.textShown;
  const bool cursorChanged =
      cursor != drawnCursor_ || phase.cursorShown != drawnPhase_.cursorShown;
  Rows rows;
  redrawn_.fill(false);
  redrawnCells_.fill(false);
  changedBoxes_.fill(CellBox{});
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = (row - 1) * kColumns + column - 1;
      const Cell cell = cells[i];
      const bool here = cursorAt(cursor, row, column);
      // The cursor's old cell is redrawn as well as its new one, or the old underline would stay.
      // Testing the new attribute for blinking is enough: a cell that just lost the bit differs
      // from drawn_ already.
      const bool stale =
          !valid_ || cell != drawn_[i] ||
          (textPhaseChanged && (cell.attribute & kBlinkBit) != 0) ||
          (cursorChanged && (here || cursorAt(drawnCursor_, row, column)));
      if (!stale)
        continue;
      const CellBox changed =
          redrawCell(pixels_, row, column, cell, here, phase, palette_);
      // A redrawn cell can have an empty box, as when the foreground changes under a glyph with no
      // lit pixels.
      changedBoxes_[i] = valid_ ? changed : CellBox::whole();
      drawn_[i] = cell;
      redrawn_[row - 1] = true;
      redrawnCells_[i] = true;
      if (rows.empty())
        rows.first = row;
      rows.last = row;
    }
  // Recorded only now: the loop still needs the previous cursor to find the cell it left.
  drawnCursor_ = cursor;
  drawnPhase_ = phase;
  valid_ = true;
  return rows;
}

std::vector<std::uint32_t> renderIcon(std::string_view glyphs,
                                      std::uint8_t attribute, int side,
                                      const PixelPalette &palette) {
  side = std::max(side, 1);
  const int count = std::clamp(static_cast<int>(glyphs.size()), 1, kColumns);
  Cells cells{};
  cells.fill(Cell{32, attribute});
  for (int i = 0; i < count && i < static_cast<int>(glyphs.size()); ++i)
    cells[static_cast<std::size_t>(i)].code =
        static_cast<std::uint8_t>(glyphs[static_cast<std::size_t>(i)]);
  std::vector<std::uint32_t> screen(kScreenPixels);
  renderScreen(screen, cells, Cursor{}, BlinkPhase{}, palette);
  const int width = count * kCellWidth;
  // Two glyphs in a side of 64: the scale is min(64 / 18, 64 / 16) = 3, left 5 and top 8. Where
  // even scale 1 is too big, the margin goes negative and the middle is cut out: a side of 16 has
  // left -1 and shows columns 1 to 16.
  const int scale = std::max(1, std::min(side / width, side / kCellHeight));
  const int left = (side - width * scale) / 2;
  const int top = (side - kCellHeight * scale) / 2;
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(side) * side,
                                  palette[(attribute >> 4) & 7]);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int sx = (x - left) / scale, sy = (y - top) / scale;
      // x and y are tested themselves because division rounds towards zero: with left 5 and scale
      // 3, x = 4 gives sx = 0, which would smear the first column into the margin.
      if (x >= left && y >= top && sx < width && sy < kCellHeight)
        icon[static_cast<std::size_t>(y) * side + x] =
            screen[static_cast<std::size_t>(sy) * kScreenWidth + sx];
    }
  return icon;
}

} // namespace hb::pc
