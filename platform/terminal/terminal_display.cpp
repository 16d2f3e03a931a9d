#include "platform/terminal/terminal_display.hpp"

#include "pc/cp437.hpp"
#include "platform/terminal/terminal_signals.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// Last: curses defines macros with common names.
#include <curses.h>

namespace hb::platform {

namespace {

// Cells changed in a frame above which curses may shift rows sideways.
constexpr int kShiftingWorthIt = 2 * kColumns;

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
    : pacer_(pacer), terminal_(terminal) {
  chooseGlyphs();
  chooseColours(mono);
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

void CursesDisplay::suspend() { terminal_.release(); }

void CursesDisplay::resume() {
  terminal_.retake();
  pacer_.forgetRequests(); // read away before the terminal was given back
  resized();
}

void CursesDisplay::drawCell(int index, const Cell &cell) {
  const int y = top_ + index / kColumns;
  const int x = left_ + index % kColumns;
  const CellStyle style = styleFor(cell.attribute, depth_);
  attr_t attributes = A_NORMAL;
  std::uint8_t code = cell.code;
  if (style.hidden) {
    code = ' ';
  } else {
    if (style.bold)
      attributes |= A_BOLD;
    if (style.blink)
      attributes |= A_BLINK;
    if (style.underline)
      attributes |= A_UNDERLINE;
    // Where colour takes the underline away, an underlined blank (the
    // waterline) is drawn as a low line instead, so that it still shows.
    const bool blank = code == ' ' || code == 0 || code == 255;
    if (style.underline && underlineLost_ && blank)
      code = '_';
  }
  if (hasGlyph_[code]) {
    const wchar_t text[2] = {glyphs_[code], L'\0'};
    cchar_t wide{};
    setcchar(&wide, text, attributes, static_cast<short>(style.pair), nullptr);
    mvadd_wch(y, x, &wide);
    return;
  }
  const FallbackGlyph glyph = fallbackGlyph(code);
  const chtype ch =
      glyph.acs != 0
          ? NCURSES_ACS(glyph.acs)
          : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
  mvaddch(y, x, ch | attributes | static_cast<chtype>(COLOR_PAIR(style.pair)));
}

void CursesDisplay::present(const Frame &frame) {
  const Cells &cells = frame.cells;
  if (!usable()) {
    showSizeMessage();
    return;
  }
  if (!drawn_) {
    werase(stdscr);
    for (int i = 0; i < kRows * kColumns; ++i)
      drawCell(i, cells[static_cast<std::size_t>(i)]);
    drawn_ = cells;
  } else {
    Cells &drawn = *drawn_;
    int changed = 0;
    for (int i = 0; i < kRows * kColumns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (cells[k] != drawn[k]) {
        drawCell(i, cells[k]);
        drawn[k] = cells[k];
        ++changed;
      }
    }
    // A step of play changes a few short runs: written as they are, they
    // cost fewer bytes than shifting the rest of their rows with character
    // insert and delete (and the moves to set that up). A frame that changes
    // much, as the title's moving shading does, gains by the shifting.
    idcok(stdscr, changed > kShiftingWorthIt ? TRUE : FALSE);
  }
  if (pauseMark_)
    drawPauseMark();
  flush();
}

// Over the cells, not in them: what the terminal shows under the mark stays
// in drawn_, and comes back when the mark goes.
void CursesDisplay::drawPauseMark() {
  for (int k = 0; k < kPauseMarkWidth; ++k)
    drawCell(kPauseMarkFirst + k, pauseMarkCell(k));
}

void CursesDisplay::showPauseMark(bool shown) {
  if (pauseMark_ == shown)
    return;
  pauseMark_ = shown;
  if (!usable() || !drawn_)
    return; // the next present draws it, or not
  if (shown)
    drawPauseMark();
  else
    for (int k = 0; k < kPauseMarkWidth; ++k)
      drawCell(kPauseMarkFirst + k,
               (*drawn_)[static_cast<std::size_t>(kPauseMarkFirst + k)]);
  flush();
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

// Out to the terminal, timed for the pacer, and ended with a status request
// while the pacer asks for one.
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
