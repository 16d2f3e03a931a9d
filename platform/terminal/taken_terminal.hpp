// The terminal taken for the length of a run and given back: the tty's
// settings, curses in the alternate screen, stderr held back, the signals
// and the crash restore. The constructor takes it step by step; restore()
// gives it back with each step's mirror, in the opposite order, and only
// the steps that were taken.
#pragma once

#include "pc/timer/frame_pacer.hpp"
#include "platform/terminal/terminal_session.hpp"

#include <chrono>
#include <cstdio>
#include <termios.h>

struct screen; // curses' SCREEN, kept out of this header

namespace hb::platform {

inline constexpr int kTtyIn = 0;
inline constexpr int kTtyOut = 1;

// The largest terminal used. Curses keeps several copies of every cell of
// the terminal, so its memory grows with the terminal's size and not the
// game's: a larger one is treated as one that cannot show the game, and
// curses is told no more than this.
inline constexpr int kMostRows = 500;
inline constexpr int kMostColumns = 1000;

class TakenTerminal {
public:
  // The answers to status requests still owed when the terminal is given
  // back are read away for at most this long.
  static constexpr Duration kOwedAnswersWait = std::chrono::milliseconds(500);

  // Throws TerminalError, with everything taken so far given back, when
  // the terminal cannot be used. `pacer` counts the status requests sent
  // and the answers owed.
  explicit TakenTerminal(pc::FramePacer &pacer);
  ~TakenTerminal();
  TakenTerminal(const TakenTerminal &) = delete;
  TakenTerminal &operator=(const TakenTerminal &) = delete;

  // Give the terminal back as it was, and print what was held back from
  // stderr while the screen was up. Safe to call more than once.
  void restore();

  // Give the terminal back for a while (job control), and take it again:
  // raw keys and the program's screen.
  void release();
  void retake();

private:
  // Checks that take nothing.
  static void requireTerminal();
  static void useTheLocale();
  static void requireUsableType();
  // The steps that take the terminal, in this order, and their mirrors.
  void holdStderr();      // showHeldStderr
  void catchSignals();    // releaseSignals
  void saveTtyModes();    // putBackTtyModes
  void startScreen();     // endScreen
  void keypadTransmit();  // keypadLocal
  void armCrashRestore(); // disarmCrashRestore
  void showHeldStderr();
  void releaseSignals();
  void putBackTtyModes();
  void endScreen();
  void keypadLocal();
  void disarmCrashRestore();
  static void sendCapability(const char *name);
  static void tellCursesTheSize();
  void readAwayOwedAnswers();

  pc::FramePacer &pacer_;

  std::FILE *held_ = nullptr; // where stderr goes while the screen is up
  int realStderr_ = -1;
  bool signalsCaught_ = false;
  termios saved_{};
  bool modesSaved_ = false;
  ::screen *screen_ = nullptr;
  bool screenStarted_ = false;
  bool released_ = false; // given back for a while
  bool keypadTransmitting_ = false;
  bool crashArmed_ = false;
};

} // namespace hb::platform
