#include "console/platform/terminal/terminal_signals.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define HB_HAVE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define HB_HAVE_SANITIZER 1
#endif
#endif

namespace hb::platform::signals {

namespace {

// The session's own signals: the window, the line, job control.
constexpr std::array<int, 5> kSessionSignals = {SIGWINCH, SIGHUP, SIGTSTP,
                                                SIGCONT, SIGPIPE};

// Every other signal whose default action ends the process, except SIGKILL
// and SIGSTOP, which cannot be caught. Those that dump core (a fault, or a
// limit the process ran into) are crashes: the terminal is given back at
// once and the signal delivered again. The others are requests to end: the
// program ends by its own way out, then dies of the same signal.
std::vector<int> endingSignals() {
  std::vector<int> ending = {SIGTERM, SIGQUIT,   SIGINT,  SIGALRM, SIGUSR1,
                             SIGUSR2, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
  ending.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  ending.push_back(SIGSTKFLT);
#endif
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime)
    ending.push_back(realTime);
  return ending;
}
constexpr std::array<int, 9> kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS,
                                              SIGFPE,  SIGILL,  SIGTRAP,
                                              SIGSYS,  SIGXCPU, SIGXFSZ};

// What each signal's action was before we caught it.
std::array<struct sigaction, NSIG> previous{};
std::array<bool, NSIG> caught{};
bool installed = false;
bool crashArmed = false;

int wakePipe[2] = {-1, -1};

volatile std::sig_atomic_t gotResize = 0;
volatile std::sig_atomic_t gotHangup = 0;
volatile std::sig_atomic_t gotStop = 0;
volatile std::sig_atomic_t gotContinue = 0;
volatile std::sig_atomic_t gotTerminate = 0;

// A flag's value, cleared. Each flag is read and cleared on its own; a
// signal arriving in between is simply reported at the next call.
std::sig_atomic_t takeFlag(volatile std::sig_atomic_t &flag) {
  const std::sig_atomic_t value = flag;
  if (value != 0)
    flag = 0;
  return value;
}

// What the crash handler needs, fixed before it is armed.
constexpr std::size_t kMaxReset = 256;
char resetBytes[kMaxReset];
std::size_t resetLength = 0;
termios savedSettings{};
int crashTty = -1;
int crashRealStderr = -1;
int crashHeldStderr = -1;
std::atomic<bool> restoreDone{false};

void onSessionSignal(int signal) {
  const int saved = errno;
  switch (signal) {
  case SIGWINCH:
    gotResize = 1;
    break;
  case SIGHUP:
    gotHangup = 1;
    break;
  case SIGTSTP:
    gotStop = 1;
    break;
  case SIGCONT:
    gotContinue = 1;
    break;
  case SIGPIPE:
    break; // a write to a closed terminal fails; the read side notices
  default:
    gotTerminate = signal;
    break;
  }
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto ignored = write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

void writeAll(int fd, const char *bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void onCrash(int signal) {
  emergencyRestore();
  // Die of the same signal: with the default action back, it is delivered
  // as soon as this handler returns (or the faulting instruction runs again).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

#ifdef HB_HAVE_SANITIZER
void onSanitizerDeath() { emergencyRestore(); }
#endif

// A signal that ends the program, unless it was ignored when the program
// started: whoever started it so meant it to be.
void catchEnding(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction before {};
  sigaction(signal, nullptr, &before);
  if (before.sa_handler == SIG_IGN)
    return;
  sigaction(signal, &action, &previous[signal]);
  caught[signal] = true;
}

void putBack(int signal) {
  if (!caught[signal])
    return;
  sigaction(signal, &previous[signal], nullptr);
  caught[signal] = false;
}

// The pipe's ends above the standard descriptors, whatever was closed: the
// wait polls the read end, and a standard stream in its place (a regular
// file polls readable for ever) would make every wait return at once.
void openWakePipe() {
  int ends[2];
  if (pipe(ends) != 0)
    return;
  for (int i = 0; i < 2; ++i) {
    int fd = ends[i];
    if (fd <= STDERR_FILENO) {
      fd = fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(ends[i]);
    }
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakePipe[i] = fd;
  }
  if (wakePipe[0] < 0 || wakePipe[1] < 0) {
    for (int &fd : wakePipe) {
      if (fd >= 0)
        close(fd);
      fd = -1;
    }
  }
}

} // namespace

void install() {
  if (installed)
    return;
  openWakePipe();
  gotResize = 0;
  gotHangup = 0;
  gotStop = 0;
  gotContinue = 0;
  gotTerminate = 0;
  for (const int signal : kSessionSignals) {
    struct sigaction action {};
    action.sa_handler = onSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous[signal]);
    caught[signal] = true;
  }
  for (const int signal : endingSignals())
    catchEnding(signal, onSessionSignal);
  installed = true;
}

void uninstall() {
  if (!installed)
    return;
  for (const int signal : kSessionSignals)
    putBack(signal);
  for (const int signal : endingSignals())
    putBack(signal);
  for (int &fd : wakePipe) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
  installed = false;
}

int wakeFd() { return wakePipe[0]; }

Arrived take() {
  char drain[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], drain, sizeof drain) > 0) {
  }
  Arrived arrived;
  arrived.resized = takeFlag(gotResize) != 0;
  arrived.hangup = takeFlag(gotHangup) != 0;
  arrived.stop = takeFlag(gotStop) != 0;
  arrived.continued = takeFlag(gotContinue) != 0;
  arrived.terminate = takeFlag(gotTerminate);
  return arrived;
}

void armCrashRestore(const CrashRestore &restore) {
  resetLength = std::min(restore.resetSequence.size(), kMaxReset);
  std::memcpy(resetBytes, restore.resetSequence.data(), resetLength);
  savedSettings = restore.settings;
  crashTty = restore.ttyFd;
  crashRealStderr = restore.realStderr;
  crashHeldStderr = restore.heldStderr;
  restoreDone = false;
  if (!crashArmed) {
    for (const int signal : kCrashSignals)
      catchEnding(signal, onCrash);
#ifdef HB_HAVE_SANITIZER
    __sanitizer_set_death_callback(onSanitizerDeath);
#endif
    // exit() with the screen still up (from a library, say) gives it back
    // too.
    static const bool atExit = std::atexit([] { emergencyRestore(); }) == 0;
    (void)atExit;
    crashArmed = true;
  }
}

void disarmCrashRestore() {
  if (!crashArmed)
    return;
  for (const int signal : kCrashSignals)
    putBack(signal);
#ifdef HB_HAVE_SANITIZER
  __sanitizer_set_death_callback(nullptr);
#endif
  crashArmed = false;
  restoreDone = true;
}

void emergencyRestore() {
  if (restoreDone.exchange(true))
    return;
  if (crashTty >= 0) {
    writeAll(crashTty, resetBytes, resetLength);
    tcsetattr(crashTty, TCSANOW, &savedSettings);
  }
  if (crashRealStderr >= 0) {
    dup2(crashRealStderr, 2);
    if (crashHeldStderr >= 0 && lseek(crashHeldStderr, 0, SEEK_SET) == 0) {
      char buffer[512];
      ssize_t n;
      while ((n = read(crashHeldStderr, buffer, sizeof buffer)) > 0)
        writeAll(2, buffer, static_cast<std::size_t>(n));
    }
  }
}

void stopProcess() {
  struct sigaction stopDefault {
  }, ours{};
  stopDefault.sa_handler = SIG_DFL;
  sigemptyset(&stopDefault.sa_mask);
  sigaction(SIGTSTP, &stopDefault, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  // Stops here until SIGCONT; a process group with no shell to resume it
  // is not stopped at all, and carries on at once.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

} // namespace hb::platform::signals
