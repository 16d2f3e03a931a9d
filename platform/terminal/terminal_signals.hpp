// The signals of a terminal session. Handlers only set a flag and write a
// byte to a pipe that the host's wait watches; everything else happens on
// the program's own thread. A crash is the exception: its handler gives the
// terminal back itself, with nothing but async-signal-safe calls.
#pragma once

#include <string>
#include <termios.h>

namespace hb::platform::signals {

// Catch the session's signals (window size, hangup, job control) and every
// signal that asks the process to end. Before curses starts, so that it
// keeps its hands off them.
void install();
// Put back what was there before install().
void uninstall();

// The end of the pipe that becomes readable when a signal arrived.
int wakeFd();

// The signals that arrived since the last call, each reported once.
struct Arrived {
  bool resized = false;
  bool hangup = false;
  bool stop = false;      // SIGTSTP from outside
  bool continued = false; // SIGCONT
  int terminate = 0;      // the signal that asked to end (SIGTERM, ...), or 0
};
Arrived take();

// How to give the terminal back from a crash: the bytes that leave the
// screen mode, the terminal settings to put back, the terminal's answers
// still on their way to read away, and the stderr to show what was held
// back on.
struct CrashRestore {
  std::string resetSequence;
  termios settings{};
  int ttyFd = -1;
  int ttyInFd = -1; // where the terminal's answers are read

  int realStderr = -1;
  int heldStderr = -1;
};
// From now on a crash (a signal that dumps core: SIGSEGV, SIGABRT, SIGXCPU,
// ...) gives the terminal back, then dies of the same signal.
void armCrashRestore(const CrashRestore &restore);
void disarmCrashRestore();
// Give the terminal back now, once; async-signal-safe.
void emergencyRestore();

// While a frame is being written: a signal that asks to end discards what
// the terminal has not taken yet, so that a write held up by a terminal
// that has stalled (a dead line, a link far too slow) returns and the
// program ends promptly. Async-signal-safe.
void writingFrame(bool writing);

// Stop the process as the default SIGTSTP would, and return once it is
// continued.
void stopProcess();

} // namespace hb::platform::signals
