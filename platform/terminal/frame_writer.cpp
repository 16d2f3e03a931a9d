/*
 * Turns glyphs and cursor moves into terminal bytes, appended to the caller's string. A model of
 * the terminal, its pen and cursor place, decides what can be left out, so every byte produced
 * must reach the terminal in order. The cost methods share the code that does the sending and
 * leave the model untouched, which lets a caller compare routes first.
 */
#include "platform/terminal/frame_writer.hpp"

#include <utility>

namespace hb::platform {

FrameWriter::FrameWriter(TerminalCodes codes) : codes_(std::move(codes)) {}

void FrameWriter::clear(std::string &out) {
  toNormal(out);
  out += codes_.clear;
  row_ = 0;
  column_ = 0;
}

std::string FrameWriter::moveBytes(int row, int column) const {
  if (row == row_ && column == column_)
    return {};
  std::string best = codes_.moveTo(row, column);
  // Empty means the terminal lacks the move, and would otherwise win as shortest.
  const auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size())
      best = std::move(candidate);
  };
  if (row == row_ && row_ >= 0) {
    if (codes_.toColumn)
      consider(codes_.toColumn(column));
    if (codes_.right && column_ >= 0 && column > column_)
      consider(codes_.right(column - column_));
  }
  return best;
}

void FrameWriter::moveTo(int row, int column, std::string &out) {
  out += moveBytes(row, column);
  row_ = row;
  column_ = column;
}

std::size_t FrameWriter::moveCost(int row, int column) const {
  return moveBytes(row, column).size();
}

// An attribute is taken away by sgr0 alone (but the underline by rmul where
// there is one), which takes the colours with it: they are sent again after.
void FrameWriter::penTo(Pen &pen, const Glyph &glyph, std::string &out) const {
  const Look &look = glyph.look;
  Look &now = pen.look;
  // A colour can be replaced but not switched off alone: foreground 4 to 2 needs no reset, 4 to -1
  // does.
  const bool reset =
      !pen.known || (now.bold && !look.bold) || (now.blink && !look.blink) ||
      (now.underline && !look.underline && codes_.noUnderline.empty()) ||
      (now.foreground >= 0 && look.foreground < 0) ||
      (now.background >= 0 && look.background < 0);
  if (reset) {
    out += codes_.normal;
    // Whether sgr0 leaves the alternate set too depends on the terminal.
    const bool acsEnded =
        !codes_.acsOff.empty() &&
        codes_.normal.find(codes_.acsOff) != std::string::npos;
    // A known pen stays in the alternate set unless sgr0 held acsOff; an unknown one is taken out
    // of it explicitly, so the comparison at the end starts from a true state.
    pen.acs = pen.known && pen.acs && !acsEnded;
    if (!pen.known && !codes_.acsOff.empty() && !acsEnded)
      out += codes_.acsOff;
    pen.known = true;
    now = Look{};
  }
  if (now.underline && !look.underline) {
    out += codes_.noUnderline;
    now.underline = false;
  }
  if (look.bold && !now.bold)
    out += codes_.bold;
  if (look.blink && !now.blink)
    out += codes_.blink;
  if (look.underline && !now.underline)
    out += codes_.underline;
  if (look.foreground >= 0 && look.foreground != now.foreground)
    out += codes_.foreground[static_cast<std::size_t>(look.foreground & 15)];
  if (look.background >= 0 && look.background != now.background)
    out += codes_.background[static_cast<std::size_t>(look.background & 15)];
  now = look;
  if (glyph.acs != pen.acs) {
    out += glyph.acs ? codes_.acsOn : codes_.acsOff;
    pen.acs = glyph.acs;
  }
}

void FrameWriter::put(const Glyph &glyph, bool lastColumn, std::string &out) {
  penTo(pen_, glyph, out);
  out.append(glyph.bytes.data(), glyph.size);
  // With the place unknown, the next moveBytes skips the moves within a row and uses the full one.
  if (lastColumn || column_ < 0) {
    row_ = -1;
    column_ = -1;
  } else {
    ++column_;
  }
}

std::size_t FrameWriter::putCost(const Glyph &glyph) const {
  // Priced on a copy, so put still sends these bytes afterwards.
  Pen pen = pen_;
  std::string out;
  penTo(pen, glyph, out);
  return out.size() + glyph.size;
}

void FrameWriter::toNormal(std::string &out) {
  if (pen_.known && pen_.look == Look{} && !pen_.acs)
    return;
  out += codes_.normal;
  if (pen_.acs && codes_.normal.find(codes_.acsOff) == std::string::npos)
    out += codes_.acsOff;
  pen_ = Pen{true, Look{}, false};
}

void FrameWriter::forget() {
  pen_ = Pen{};
  row_ = -1;
  column_ = -1;
}

} // namespace hb::platform
