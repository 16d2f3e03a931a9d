#include "platform/terminal/terminal_display.hpp"

#include "pc/cp437.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/terminal/terminfo_check.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// Last: curses defines macros with common names.
#include <curses.h>

namespace hb::platform {

namespace {

// Unchanged cells at most rewritten rather than moved over.
constexpr int kLongestRewrite = 6;

// The pacer's clock.
Time steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

bool utf8Locale() {
  const char *codeset = nl_langinfo(CODESET);
  if (codeset == nullptr)
    return false;
  std::string name(codeset);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return name == "utf-8" || name == "utf8";
}

std::pair<int, int> windowSize() {
  winsize size{};
  if (ioctl(kTtyOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {LINES, COLS};
}

} // namespace

CursesDisplay::CursesDisplay(pc::FramePacer &pacer, TakenTerminal &terminal,
                             bool mono)
    : pacer_(pacer), terminal_(terminal), writer_(TerminalCodes{}) {
  chooseGlyphs();
  chooseColours(mono);
  writer_ = FrameWriter(terminalCodes());
  // The line drawing letters, where the terminal can switch to them.
  const std::string acs =
      terminfoString("smacs").empty() ? "" : terminfoString("acsc");
  for (std::size_t k = 0; k + 1 < acs.size(); k += 2)
    if (static_cast<unsigned char>(acs[k]) < acsLetters_.size())
      acsLetters_[static_cast<unsigned char>(acs[k])] = acs[k + 1];
  // Without the newline glitch, a terminal that wraps at the margin
  // scrolls as soon as its bottom right cell is drawn.
  cornerScrolls_ = terminfoFlag("am") && !terminfoFlag("xenl");
  resized();
  askBeforeTheFirstFrame();
}

// A status request ahead of everything else: its answer comes back at
// once, however slow the line, so that a terminal that answers is known to
// from the start and even the first frame's answer is waited for.
void CursesDisplay::askBeforeTheFirstFrame() {
  const Time t = steadyNow();
  pacer_.frameWritten(t, t);
  requestStatus(t);
}

void CursesDisplay::requestStatus(Time at) {
  static constexpr char kStatusRequest[] = "\x1b[5n";
  if (write(kTtyOut, kStatusRequest, sizeof kStatusRequest - 1) > 0)
    pacer_.requestSent(at);
}

void CursesDisplay::chooseGlyphs() {
  unicode_ = utf8Locale();
  for (int code = 0; code < 256; ++code) {
    char32_t ch = cp437::toUnicode(static_cast<std::uint8_t>(code));
    if (code == 255)
      ch = U' '; // the no-break space shows as a blank anyway
    glyphs_[code] = static_cast<wchar_t>(ch);
    // A glyph the terminal's locale would not show one column wide is
    // drawn from the ASCII table instead.
    hasGlyph_[code] = unicode_ && wcwidth(static_cast<wchar_t>(ch)) == 1;
  }
}

// The PC's own colours where the terminal takes them by value, the nearest
// of its 256-colour palette where it has that, else its own sixteen or
// eight. Pair 0, which every frame ends in and nothing of the game uses, is
// the terminal's own colours: resetting to it is then one short sequence.
void CursesDisplay::chooseColours(bool mono) {
  if (!mono && has_colors() && start_color() == OK) {
    use_default_colors();
    depth_ = depthFor(COLORS, COLOR_PAIRS);
    // Bit 2 of ncv: no underline with colours (the Linux console).
    const int noColourVideo = tigetnum(const_cast<char *>("ncv"));
    underlineLost_ = noColourVideo > 0 && (noColourVideo & 2) != 0;
  }
  const int foregrounds = depth_ == ColourDepth::eight ? 8 : 16;
  if (depth_ != ColourDepth::none)
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < foregrounds; ++fg)
        if (const int pair = pairNumber(fg, bg, depth_); pair > 0)
          init_extended_pair(pair, terminalColour(fg, depth_),
                             terminalColour(bg, depth_));
}

void CursesDisplay::resized() {
  const auto [rows, columns] = windowSize();
  const int cursesRows = std::min(rows, kMostRows);
  const int cursesColumns = std::min(columns, kMostColumns);
  if (cursesRows != LINES || cursesColumns != COLS)
    resizeterm(cursesRows, cursesColumns);
  rows_ = rows;
  columns_ = columns;
  top_ = std::max(0, (rows_ - kRows) / 2);
  left_ = std::max(0, (columns_ - kColumns) / 2);
  // The terminal may have mangled what it showed: draw it all again.
  drawn_.reset();
  messageShown_ = false;
  clearok(curscr, TRUE);
}

void CursesDisplay::suspend() {
  letGo();
  terminal_.release();
}

void CursesDisplay::resume() {
  terminal_.retake();
  writer_.forget();
  pacer_.forgetRequests(); // read away before the terminal was given back
  resized();
}

TerminalCodes CursesDisplay::terminalCodes() const {
  TerminalCodes codes;
  codes.normal = terminfoString("sgr0");
  codes.clear = terminfoString("clear");
  codes.bold = terminfoString("bold");
  codes.blink = terminfoString("blink");
  codes.underline = terminfoString("smul");
  codes.noUnderline = terminfoString("rmul");
  codes.acsOn = terminfoString("smacs");
  codes.acsOff = terminfoString("rmacs");
  if (depth_ != ColourDepth::none)
    for (int pc = 0; pc < 16; ++pc) {
      const auto k = static_cast<std::size_t>(pc);
      codes.foreground[k] = terminfoString("setaf", terminalColour(pc, depth_));
      codes.background[k] = terminfoString("setab", terminalColour(pc, depth_));
    }
  codes.moveTo = [](int row, int column) {
    return terminfoString("cup", row, column);
  };
  codes.toColumn = [](int column) { return terminfoString("hpa", column); };
  const std::string oneRight = terminfoString("cuf1");
  codes.right = [oneRight](int count) {
    return count == 1 && !oneRight.empty() ? oneRight
                                           : terminfoString("cuf", count);
  };
  return codes;
}

Glyph CursesDisplay::glyphFor(const Cell &cell) const {
  const CellStyle style = styleFor(cell.attribute, depth_);
  Glyph glyph;
  std::uint8_t code = cell.code;
  if (depth_ != ColourDepth::none) {
    // The pair's two colours, PC numbers (see pairNumber).
    const bool full = depth_ != ColourDepth::eight;
    const int index = full ? style.pair - 1 : style.pair;
    const int foregrounds = full ? 16 : 8;
    glyph.look.foreground = index % foregrounds;
    glyph.look.background = index / foregrounds;
  }
  if (style.hidden) {
    code = ' ';
  } else {
    glyph.look.bold = style.bold;
    glyph.look.blink = style.blink;
    glyph.look.underline = style.underline;
    // Where colour takes the underline away, an underlined blank (the
    // waterline) is drawn as a low line instead, so that it still shows.
    const bool blank = code == ' ' || code == 0 || code == 255;
    if (style.underline && underlineLost_) {
      glyph.look.underline = false;
      if (blank)
        code = '_';
    }
  }
  if (hasGlyph_[code]) {
    const auto ch = static_cast<std::uint32_t>(glyphs_[code]);
    auto &b = glyph.bytes;
    if (ch < 0x80) {
      b[0] = static_cast<char>(ch);
      glyph.size = 1;
    } else if (ch < 0x800) {
      b[0] = static_cast<char>(0xC0 | ch >> 6);
      b[1] = static_cast<char>(0x80 | (ch & 0x3F));
      glyph.size = 2;
    } else {
      b[0] = static_cast<char>(0xE0 | ch >> 12);
      b[1] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
      b[2] = static_cast<char>(0x80 | (ch & 0x3F));
      glyph.size = 3;
    }
    return glyph;
  }
  const FallbackGlyph fallback = fallbackGlyph(code);
  const char letter =
      acsLetters_[static_cast<unsigned char>(fallback.acs) & 127];
  glyph.acs = letter != '\0';
  glyph.bytes[0] = glyph.acs ? letter : fallback.ascii;
  glyph.size = 1;
  return glyph;
}

void CursesDisplay::drawCell(int index, const Cell &cell, std::string &out) {
  const int y = top_ + index / kColumns;
  const int x = left_ + index % kColumns;
  if (cornerScrolls_ && y == rows_ - 1 && x == columns_ - 1)
    return;
  writer_.moveTo(y, x, out);
  writer_.put(glyphFor(cell), x == columns_ - 1, out);
}

bool CursesDisplay::onPauseMark(int index) const {
  return pauseMark_ && index >= kPauseMarkFirst &&
         index < kPauseMarkFirst + kPauseMarkWidth;
}

// The changed cells in order. A short gap of unchanged cells in the look
// being drawn in is written again where that is shorter than the move over
// it.
void CursesDisplay::drawChanges(const Cells &cells, std::string &out) {
  Cells &drawn = *drawn_;
  for (int i = 0; i < kRows * kColumns; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (cells[k] == drawn[k])
      continue;
    const int y = top_ + i / kColumns;
    const int x = left_ + i % kColumns;
    const int gap = x - writer_.column();
    if (writer_.row() == y && gap > 0 && gap <= kLongestRewrite) {
      std::size_t rewrite = 0;
      for (int j = i - gap; j < i && rewrite != SIZE_MAX; ++j) {
        const Glyph g = glyphFor(cells[static_cast<std::size_t>(j)]);
        rewrite = onPauseMark(j) || writer_.putCost(g) != g.size
                      ? SIZE_MAX
                      : rewrite + g.size;
      }
      if (rewrite < writer_.moveCost(y, x))
        for (int j = i - gap; j < i; ++j)
          writer_.put(glyphFor(cells[static_cast<std::size_t>(j)]), false, out);
    }
    drawCell(i, cells[k], out);
    drawn[k] = cells[k];
  }
}

void CursesDisplay::present(const Frame &frame) {
  const Cells &cells = frame.cells;
  if (!usable()) {
    showSizeMessage();
    return;
  }
  std::string out;
  if (!drawn_) {
    writer_.clear(out);
    for (int i = 0; i < kRows * kColumns; ++i)
      drawCell(i, cells[static_cast<std::size_t>(i)], out);
    drawn_ = cells;
  } else {
    drawChanges(cells, out);
  }
  if (pauseMark_)
    for (int k = 0; k < kPauseMarkWidth; ++k)
      drawCell(kPauseMarkFirst + k, pauseMarkCell(k), out);
  send(out);
}

// Over the cells, not in them: what the terminal shows under the mark stays
// in drawn_, and comes back when the mark goes.
void CursesDisplay::showPauseMark(bool shown) {
  if (pauseMark_ == shown)
    return;
  pauseMark_ = shown;
  if (!usable() || !drawn_)
    return; // the next present draws it, or not
  std::string out;
  for (int k = 0; k < kPauseMarkWidth; ++k)
    drawCell(kPauseMarkFirst + k,
             shown ? pauseMarkCell(k)
                   : (*drawn_)[static_cast<std::size_t>(kPauseMarkFirst + k)],
             out);
  send(out);
}

void CursesDisplay::letGo() {
  std::string out;
  writer_.toNormal(out);
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = write(kTtyOut, out.data() + done, out.size() - done);
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
}

void CursesDisplay::showSizeMessage() {
  if (messageShown_)
    return;
  std::string times = unicode_ ? "\u00D7" : "x";
  const std::string size =
      std::to_string(columns_) + " " + times + " " + std::to_string(rows_);
  const std::string message =
      tooLarge() ? "HULL BREAKER cannot use a terminal larger than " +
                       std::to_string(kMostColumns) + " " + times + " " +
                       std::to_string(kMostRows) + "; this one is " + size
                 : "HULL BREAKER needs an 80 " + times +
                       " 25 terminal; this one is " + size;
  // Curses draws it, on a screen it clears first: the terminal in its own
  // colours, as curses takes it to be.
  letGo();
  writer_.forget();
  clearok(curscr, TRUE);
  werase(stdscr);
  attrset(A_NORMAL);
  // Word-wrapped to the width there is, in the middle of what curses
  // draws on. Widths are display columns, not bytes: the times sign is two
  // bytes in UTF-8.
  const auto shown = [](const std::string &text) {
    int n = 0;
    for (char ch : text)
      n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
  };
  std::vector<std::string> wrapped;
  std::string line, word;
  const int width = std::max(COLS, 1);
  const auto addWord = [&] {
    if (word.empty())
      return;
    if (!line.empty() && shown(line) + 1 + shown(word) > width) {
      wrapped.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char ch : message + " ") {
    if (ch == ' ')
      addWord();
    else
      word += ch;
  }
  if (!line.empty())
    wrapped.push_back(line);
  const int first = std::max(0, (LINES - static_cast<int>(wrapped.size())) / 2);
  for (std::size_t i = 0; i < wrapped.size(); ++i)
    mvaddnstr(first + static_cast<int>(i),
              std::max(0, (COLS - shown(wrapped[i])) / 2), wrapped[i].c_str(),
              static_cast<int>(wrapped[i].size()));
  flush();
  messageShown_ = true;
}

// What curses drew, out to the terminal, timed for the pacer.
void CursesDisplay::flush() {
  const Time begun = steadyNow();
  wnoutrefresh(stdscr);
  signals::writingFrame(true);
  doupdate();
  signals::writingFrame(false);
  const Time done = steadyNow();
  pacer_.frameWritten(begun, done);
  if (pacer_.asking() && usable())
    requestStatus(done);
}

// A frame out to the terminal in one write, timed for the pacer, and ended
// with a status request while the pacer asks for one.
void CursesDisplay::send(const std::string &frame) {
  static constexpr char kStatusRequest[] = "\x1b[5n";
  const bool asking = pacer_.asking();
  std::string_view bytes = frame;
  std::string withRequest;
  if (asking) {
    withRequest = frame + kStatusRequest;
    bytes = withRequest;
  }
  const Time begun = steadyNow();
  signals::writingFrame(true);
  bool sent = true;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(kTtyOut, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      sent = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  signals::writingFrame(false);
  const Time done = steadyNow();
  pacer_.frameWritten(begun, done);
  if (asking && sent)
    pacer_.requestSent(done);
}

Duration CursesDisplay::frameInterval() {
  return pacer_.frameInterval(steadyNow());
}

void CursesDisplay::showChallenge(const std::string &code) {
  if (tigetflag(const_cast<char *>("hs")) <= 0)
    return;
  const char *to = tigetstr(const_cast<char *>("tsl"));
  const char *from = tigetstr(const_cast<char *>("fsl"));
  if (to == nullptr || to == reinterpret_cast<char *>(-1) || from == nullptr ||
      from == reinterpret_cast<char *>(-1))
    return;
  putp(tiparm(to, 0));
  putp(("HULL BREAKER - challenge " + code).c_str());
  putp(from);
  fflush(stdout);
}

} // namespace hb::platform
