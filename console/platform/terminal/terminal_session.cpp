// The terminal session: the tty's settings saved and given back, the keys
// read as raw bytes and decoded here (curses never reads the keyboard), the
// screen drawn with ncursesw, stderr held back while the screen is up.
#include "console/platform/terminal/terminal.hpp"

#include "console/cp437.hpp"
#include "console/platform/terminal/key_decoder.hpp"
#include "console/platform/terminal/terminal_render.hpp"
#include "console/platform/terminal/terminal_signals.hpp"
#include "console/platform/terminal/terminfo_check.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Last: curses defines macros with common names.
#include <curses.h>

namespace hb::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTtyIn = 0;
constexpr int kTtyOut = 1;

bool utf8Locale() {
  const char *codeset = nl_langinfo(CODESET);
  if (codeset == nullptr)
    return false;
  std::string name(codeset);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return name == "utf-8" || name == "utf8";
}

std::string capability(const char *name) {
  const char *value = tigetstr(const_cast<char *>(name));
  if (value == nullptr || value == reinterpret_cast<const char *>(-1))
    return {};
  return value;
}

std::pair<int, int> windowSize() {
  winsize size{};
  if (ioctl(kTtyOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {LINES, COLS};
}

} // namespace

bool isTerminal() { return isatty(kTtyIn) && isatty(kTtyOut); }

struct TerminalSession::Impl {
  explicit Impl(TerminalOptions options);
  ~Impl();

  void restore();
  // Raw keys and the program's screen again, after the terminal was given
  // back (job control).
  void retake();
  void release();

  class TtyHost final : public Host {
  public:
    explicit TtyHost(Impl &session) : session_(session) {}
    Time now() override { return Clock::now() - start_; }
    WallTime wallClock() override;
    void pollInput(std::vector<InputEvent> &events) override;
    void waitForInput(Time deadline) override;
    void suspendProcess() override { signals::stopProcess(); }

  private:
    Impl &session_;
    Clock::time_point start_ = Clock::now();
    KeyDecoder decoder_;
    bool closed_ = false;
  };

  class CursesDisplay final : public Display {
  public:
    explicit CursesDisplay(Impl &session) : session_(session) {}
    void start(bool mono);
    void present(const Cells &cells) override;
    bool usable() override { return rows_ >= kRows && columns_ >= kColumns; }
    Duration frameInterval() override;
    void resized() override;
    void suspend() override { session_.release(); }
    void resume() override {
      session_.retake();
      resized();
    }

    // Answers to the frame-end status request came in.
    void statusReports(int count);

  private:
    void drawCell(int index, const Cell &cell);
    void showSizeMessage();
    void flush();

    Impl &session_;
    ColourDepth depth_ = ColourDepth::none;
    bool unicode_ = false;
    std::array<wchar_t, 256> glyphs_{};
    std::array<bool, 256> hasGlyph_{};
    int rows_ = 0, columns_ = 0;
    int top_ = 0, left_ = 0;
    std::optional<Cells> drawn_; // what the terminal shows, when it does
    bool messageShown_ = false;
    Duration interval_ = std::chrono::milliseconds(16);
    // Each frame ends with a status request; the next frame waits for the
    // answer (or a while), so that at most one frame is on its way however
    // slow the line. A terminal that never answers is not asked again.
    bool askForReplies_ = true;
    bool answered_ = false; // an answer ever came
    int unanswered_ = 0;
    int outstanding_ = 0;
    Clock::time_point presentedAt_{}, askedAt_{};
  };

  TerminalOptions options;
  termios saved{};
  SCREEN *screen = nullptr;
  bool active = false;
  bool released = false;
  std::FILE *held = nullptr; // stderr while the screen is up
  int realStderr = -1;
  TtyHost host{*this};
  CursesDisplay display{*this};
};

TerminalSession::Impl::Impl(TerminalOptions opts) : options(opts) {
  if (!isTerminal())
    throw TerminalError("standard input and output must be a terminal");
  if (tcgetattr(kTtyIn, &saved) != 0)
    throw TerminalError("cannot read the terminal's settings");
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  const char *term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0')
    throw TerminalError("TERM is not set; the terminal type is not known");

  if (const std::string problem = terminfoProblem(term); !problem.empty())
    throw TerminalError(problem);

  signals::install(); // before curses, so that it leaves the signals to us
  use_tioctl(TRUE);   // the real window size, whatever LINES and COLUMNS say
  screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    signals::uninstall();
    throw TerminalError(std::string("the terminal type \"") + term +
                        "\" cannot be used");
  }
  active = true;
  raw();
  noecho();
  nonl();
  typeahead(-1); // draw every frame whole, even with keys waiting
  curs_set(0);
  // Keys as bytes, exactly as typed: no translation of return or line feed,
  // no flow control, nothing turned into signals.
  termios mode{};
  tcgetattr(kTtyIn, &mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON |
                                         IXOFF | BRKINT | PARMRK);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(kTtyIn, TCSADRAIN, &mode);
  def_prog_mode();

  display.start(options.mono);

  // Hold stderr while the screen is up: what anyone writes there is shown
  // after the terminal is given back.
  std::fflush(stderr);
  held = std::tmpfile();
  if (held != nullptr) {
    realStderr = dup(2);
    if (realStderr >= 0)
      dup2(fileno(held), 2);
  }

  signals::CrashRestore crash;
  crash.resetSequence =
      capability("sgr0") + capability("cnorm") + capability("rmcup") + "\r\n";
  crash.settings = saved;
  crash.ttyFd = kTtyOut;
  crash.realStderr = realStderr;
  crash.heldStderr = held != nullptr ? fileno(held) : -1;
  signals::armCrashRestore(crash);
}

TerminalSession::Impl::~Impl() {
  restore();
  if (screen != nullptr)
    delscreen(screen);
}

void TerminalSession::Impl::restore() {
  if (!active)
    return;
  active = false;
  signals::disarmCrashRestore();
  if (!released) {
    curs_set(1);
    endwin();
  }
  tcsetattr(kTtyIn, TCSADRAIN, &saved);
  signals::uninstall();
  if (realStderr >= 0) {
    std::fflush(stderr);
    dup2(realStderr, 2);
    close(realStderr);
    realStderr = -1;
  }
  if (held != nullptr) {
    std::rewind(held);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0)
      std::fwrite(buffer, 1, n, stderr);
    std::fclose(held);
    held = nullptr;
  }
}

void TerminalSession::Impl::release() {
  if (!active || released)
    return;
  curs_set(1);
  endwin();
  tcsetattr(kTtyIn, TCSADRAIN, &saved);
  released = true;
}

void TerminalSession::Impl::retake() {
  if (!active)
    return;
  reset_prog_mode();
  curs_set(0);
  released = false;
}

// -- Host -------------------------------------------------------------------

WallTime TerminalSession::Impl::TtyHost::wallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(ts.tv_nsec / 10'000'000)};
}

void TerminalSession::Impl::TtyHost::pollInput(
    std::vector<InputEvent> &events) {
  // Everything waiting, in the order it came; a flood is taken in bounded
  // helpings so that the program keeps running.
  std::uint8_t buffer[4096];
  for (int helping = 0; helping < 16 && !closed_; ++helping) {
    pollfd tty{kTtyIn, POLLIN, 0};
    if (poll(&tty, 1, 0) <= 0 || tty.revents == 0)
      break;
    const ssize_t n = read(kTtyIn, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(buffer, static_cast<std::size_t>(n), now(), events);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed_ = true; // end of input, or the terminal is gone (EIO)
    }
  }
  decoder_.expire(now(), events);
  if (const int reports = decoder_.takeStatusReports(); reports > 0)
    session_.display.statusReports(reports);

  const signals::Arrived arrived = signals::take();
  if (arrived.continued) {
    // Stopped and continued from outside: whoever had the terminal
    // meanwhile may have changed it.
    session_.retake();
    events.push_back({InputEvent::Kind::resized, {}, 0});
  }
  if (arrived.resized)
    events.push_back({InputEvent::Kind::resized, {}, 0});
  if (arrived.stop)
    events.push_back({InputEvent::Kind::suspend, {}, 0});
  if (arrived.terminate != 0)
    events.push_back({InputEvent::Kind::terminate, {}, arrived.terminate});
  if (arrived.hangup)
    events.push_back({InputEvent::Kind::closed, {}, SIGHUP});
  else if (closed_)
    events.push_back({InputEvent::Kind::closed, {}, 0});
}

void TerminalSession::Impl::TtyHost::waitForInput(Time deadline) {
  if (closed_)
    return;
  if (const auto pending = decoder_.deadline())
    deadline = std::min(deadline, *pending);
  const Time t = now();
  if (deadline <= t)
    return;
  const auto wait = deadline - t;
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(wait).count());
  timeout.tv_nsec = static_cast<long>((wait % std::chrono::seconds(1)).count());
  pollfd fds[2] = {{kTtyIn, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
  ppoll(fds, signals::wakeFd() >= 0 ? 2 : 1, &timeout, nullptr);
}

// -- Display ----------------------------------------------------------------

void TerminalSession::Impl::CursesDisplay::start(bool mono) {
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
  if (!mono && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= pairsNeeded(ColourDepth::sixteen))
      depth_ = ColourDepth::sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= pairsNeeded(ColourDepth::eight))
      depth_ = ColourDepth::eight;
  }
  const int foregrounds = depth_ == ColourDepth::sixteen ? 16 : 8;
  if (depth_ != ColourDepth::none)
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < foregrounds; ++fg)
        if (const int pair = pairNumber(fg, bg, depth_); pair > 0)
          init_pair(static_cast<short>(pair),
                    static_cast<short>(cursesColour(fg)),
                    static_cast<short>(cursesColour(bg)));
  resized();
}

void TerminalSession::Impl::CursesDisplay::resized() {
  const auto [rows, columns] = windowSize();
  if (rows != LINES || columns != COLS)
    resizeterm(rows, columns);
  rows_ = rows;
  columns_ = columns;
  top_ = std::max(0, (rows_ - kRows) / 2);
  left_ = std::max(0, (columns_ - kColumns) / 2);
  // The terminal may have mangled what it showed: draw it all again.
  drawn_.reset();
  messageShown_ = false;
  outstanding_ = 0;
  clearok(curscr, TRUE);
}

void TerminalSession::Impl::CursesDisplay::drawCell(int index,
                                                    const Cell &cell) {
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

void TerminalSession::Impl::CursesDisplay::present(const Cells &cells) {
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
    for (int i = 0; i < kRows * kColumns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (cells[k] != drawn[k]) {
        drawCell(i, cells[k]);
        drawn[k] = cells[k];
      }
    }
  }
  flush();
}

void TerminalSession::Impl::CursesDisplay::showSizeMessage() {
  if (messageShown_)
    return;
  std::string times = unicode_ ? "\u00D7" : "x";
  const std::string message =
      "HULL BREAKER needs an 80 " + times + " 25 terminal; this one is " +
      std::to_string(columns_) + " " + times + " " + std::to_string(rows_);
  werase(stdscr);
  attrset(A_NORMAL);
  // Word-wrapped to the width there is, in the middle. Widths are display
  // columns, not bytes: the times sign is two bytes in UTF-8.
  const auto shown = [](const std::string &text) {
    int n = 0;
    for (char ch : text)
      n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
  };
  std::vector<std::string> wrapped;
  std::string line, word;
  const int width = std::max(columns_, 1);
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
  const int first = std::max(0, (rows_ - static_cast<int>(wrapped.size())) / 2);
  for (std::size_t i = 0; i < wrapped.size(); ++i)
    mvaddnstr(first + static_cast<int>(i),
              std::max(0, (columns_ - shown(wrapped[i])) / 2),
              wrapped[i].c_str(), static_cast<int>(wrapped[i].size()));
  flush();
  messageShown_ = true;
}

// Out to the terminal, timed: the next frame waits a few times as long as
// this one took, so that a slow terminal is never sent more than it can
// show and a key still gets through at once.
void TerminalSession::Impl::CursesDisplay::flush() {
  const auto begun = Clock::now();
  wnoutrefresh(stdscr);
  doupdate();
  const auto done = Clock::now();
  interval_ =
      std::max<Duration>(std::chrono::milliseconds(16), 3 * (done - begun));
  presentedAt_ = begun;
  if (askForReplies_ && usable()) {
    static constexpr char kStatusRequest[] = "\x1b[5n";
    if (write(kTtyOut, kStatusRequest, sizeof kStatusRequest - 1) > 0) {
      ++outstanding_;
      askedAt_ = done;
    }
  }
}

Duration TerminalSession::Impl::CursesDisplay::frameInterval() {
  constexpr Duration kReplyWait = std::chrono::milliseconds(250);
  if (outstanding_ > 0) {
    if (Clock::now() - askedAt_ < kReplyWait)
      return (askedAt_ - presentedAt_) + kReplyWait;
    outstanding_ = 0; // given up on: late answers may come yet
    if (!answered_ && ++unanswered_ >= 3)
      askForReplies_ = false;
  }
  return interval_;
}

void TerminalSession::Impl::CursesDisplay::statusReports(int count) {
  answered_ = true;
  outstanding_ = std::max(0, outstanding_ - count);
}

// -- The session --------------------------------------------------------------

TerminalSession::TerminalSession(TerminalOptions options)
    : impl_(std::make_unique<Impl>(options)) {}
TerminalSession::~TerminalSession() = default;
Host &TerminalSession::host() { return impl_->host; }
Display &TerminalSession::display() { return impl_->display; }
void TerminalSession::restore() { impl_->restore(); }

} // namespace hb::platform
