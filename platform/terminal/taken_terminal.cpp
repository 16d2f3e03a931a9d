// The terminal taken step by step and given back in the opposite order. The
// keys are read as raw bytes (curses never reads the keyboard); what anyone
// writes to stderr while the screen is up is shown afterwards.
#include "platform/terminal/taken_terminal.hpp"

#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/terminal/terminfo_check.hpp"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// Last: curses defines macros with common names.
#include <curses.h>

namespace hb::platform {

TakenTerminal::TakenTerminal(pc::FramePacer &pacer) : pacer_(pacer) {
  requireTerminal();
  useTheLocale();
  requireUsableType();
  try {
    holdStderr();
    catchSignals();
    saveTtyModes();
    startScreen();
    keypadTransmit();
    armCrashRestore();
  } catch (...) {
    restore();
    throw;
  }
}

void TakenTerminal::restore() {
  readAwayOwedAnswers();
  disarmCrashRestore();
  keypadLocal();
  endScreen();
  putBackTtyModes();
  releaseSignals();
  showHeldStderr();
}

TakenTerminal::~TakenTerminal() {
  restore();
  if (screen_ != nullptr)
    delscreen(screen_);
}

void TakenTerminal::requireTerminal() {
  if (!isTerminal())
    throw TerminalError("standard input and output must be a terminal");
}

void TakenTerminal::useTheLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

void TakenTerminal::requireUsableType() {
  const char *term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0')
    throw TerminalError("TERM is not set; the terminal type is not known");
  if (const std::string problem = terminfoProblem(term); !problem.empty())
    throw TerminalError(problem);
}

// What anyone writes to stderr while the screen is up is shown after the
// terminal is given back.
void TakenTerminal::holdStderr() {
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ != nullptr) {
    realStderr_ = dup(2);
    if (realStderr_ >= 0)
      dup2(fileno(held_), 2);
  }
}

void TakenTerminal::showHeldStderr() {
  if (realStderr_ >= 0) {
    std::fflush(stderr);
    dup2(realStderr_, 2);
    close(realStderr_);
    realStderr_ = -1;
  }
  if (held_ != nullptr) {
    std::rewind(held_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0)
      std::fwrite(buffer, 1, n, stderr);
    std::fclose(held_);
    held_ = nullptr;
  }
}

// Before curses, so that it leaves the signals to us.
void TakenTerminal::catchSignals() {
  signals::install();
  signalsCaught_ = true;
}

void TakenTerminal::releaseSignals() {
  if (!signalsCaught_)
    return;
  signals::uninstall();
  signalsCaught_ = false;
}

void TakenTerminal::saveTtyModes() {
  if (tcgetattr(kTtyIn, &saved_) != 0)
    throw TerminalError("cannot read the terminal's settings");
  modesSaved_ = true;
}

void TakenTerminal::putBackTtyModes() {
  if (!modesSaved_)
    return;
  tcsetattr(kTtyIn, TCSADRAIN, &saved_);
  modesSaved_ = false;
}

void TakenTerminal::startScreen() {
  tellCursesTheSize();
  // Drawn as a type that takes colours by their value, where there is one.
  const std::string type =
      directColourType(std::getenv("TERM"), std::getenv("COLORTERM"));
  screen_ = newterm(type.empty() ? nullptr : type.c_str(), stdout, stdin);
  if (screen_ == nullptr)
    throw TerminalError(std::string("the terminal type \"") +
                        std::getenv("TERM") + "\" cannot be used");
  screenStarted_ = true;
  // Until its first endwin and refresh, ncurses writes out every cursor
  // move by itself; one such cycle now, and a frame goes out as a few
  // writes of its buffer instead of one each move.
  endwin();
  refresh();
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
}

// The real window size, whatever LINES and COLUMNS said, but no more than
// kMostRows by kMostColumns: curses takes it from them.
void TakenTerminal::tellCursesTheSize() {
  winsize size{};
  if (ioctl(kTtyOut, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    use_tioctl(TRUE);
    return;
  }
  setenv("LINES", std::to_string(std::min<int>(size.ws_row, kMostRows)).c_str(),
         1);
  setenv("COLUMNS",
         std::to_string(std::min<int>(size.ws_col, kMostColumns)).c_str(), 1);
  use_env(TRUE);
  use_tioctl(FALSE);
}

void TakenTerminal::endScreen() {
  if (!screenStarted_)
    return;
  screenStarted_ = false;
  if (!released_) {
    curs_set(1);
    endwin();
  }
}

// The keypad in application mode, so that its keys arrive as the keypad's
// (ESC O r for its 2) and not as the digits of the main keyboard.
void TakenTerminal::keypadTransmit() {
  sendCapability("smkx");
  keypadTransmitting_ = true;
}

void TakenTerminal::keypadLocal() {
  if (!keypadTransmitting_)
    return;
  sendCapability("rmkx");
  keypadTransmitting_ = false;
}

// Straight to the terminal, after whatever curses still holds.
void TakenTerminal::sendCapability(const char *name) {
  const std::string text = terminfoString(name);
  std::fflush(stdout);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(kTtyOut, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

// From here on a crash gives the terminal back before the process dies.
void TakenTerminal::armCrashRestore() {
  signals::CrashRestore crash;
  crash.resetSequence = terminfoString("sgr0") + terminfoString("cnorm") +
                        terminfoString("rmkx") + terminfoString("rmcup") +
                        "\r\n";
  crash.settings = saved_;
  crash.ttyFd = kTtyOut;
  crash.ttyInFd = kTtyIn;
  crash.realStderr = realStderr_;
  crash.heldStderr = held_ != nullptr ? fileno(held_) : -1;
  signals::armCrashRestore(crash);
  crashArmed_ = true;
}

void TakenTerminal::disarmCrashRestore() {
  if (!crashArmed_)
    return;
  signals::disarmCrashRestore();
  crashArmed_ = false;
}

void TakenTerminal::release() {
  if (!screenStarted_ || released_)
    return;
  readAwayOwedAnswers();
  curs_set(1);
  endwin();
  if (keypadTransmitting_)
    sendCapability("rmkx");
  tcsetattr(kTtyIn, TCSADRAIN, &saved_);
  released_ = true;
}

void TakenTerminal::retake() {
  if (!screenStarted_)
    return;
  reset_prog_mode();
  // Curses takes the screen again (the alternate screen, its modes) at its
  // next refresh; the display draws on it only after.
  refresh();
  curs_set(0);
  if (keypadTransmitting_)
    sendCapability("smkx");
  released_ = false;
}

// Every frame ends with a status request, and its answer may still be on
// its way (over a slow line, long after): once the terminal is given back
// it would reach the shell, which takes it for typing. So no request goes
// out from here on, and the answers owed are read while the keys are still
// raw, for a short time at most; whatever else comes meanwhile was typed
// at the game and goes with them.
void TakenTerminal::readAwayOwedAnswers() {
  if (!screenStarted_ || released_)
    return;
  KeyDecoder decoder(pacer_);
  std::vector<InputEvent> typed;
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + kOwedAnswersWait;
  // A terminal that has stopped being asked never answered: nothing owed.
  while (pacer_.asking() && pacer_.owedAnswers() > 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0)
      break;
    pollfd tty{kTtyIn, POLLIN, 0};
    const int ready = poll(&tty, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    std::uint8_t bytes[256];
    const ssize_t n = read(kTtyIn, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      break; // the terminal is gone
    decoder.feed(bytes, static_cast<std::size_t>(n),
                 Clock::now().time_since_epoch(), typed);
    typed.clear();
  }
  pacer_.forgetRequests();
}

} // namespace hb::platform
