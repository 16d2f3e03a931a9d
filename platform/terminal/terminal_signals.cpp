#include "platform/terminal/terminal_signals.hpp"

#include "platform/ending_signals.hpp"
#include "platform/signal_catcher.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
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
// and SIGSTOP, which cannot be caught. Those that dump core
// (crashSignals()) are crashes: the terminal is given back at once and the
// signal delivered again. The others (requestsToEnd()) are requests to end:
// the program ends by its own way out, then dies of the same signal.
const std::vector<int> kCrashSignals = crashSignals();

SignalCatcher caught;
bool installed = false;
bool crashArmed = false;

int wakePipe[2] = {-1, -1};

volatile std::sig_atomic_t gotResize = 0;
volatile std::sig_atomic_t gotHangup = 0;
volatile std::sig_atomic_t gotStop = 0;
volatile std::sig_atomic_t gotContinue = 0;
volatile std::sig_atomic_t gotTerminate = 0;
volatile std::sig_atomic_t frameBeingWritten = 0;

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
int crashTtyIn = -1;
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
    if (frameBeingWritten && crashTty >= 0)
      tcflush(crashTty, TCOFLUSH);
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

long long monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The answers to the status requests still on their way must not reach
// the shell. How many there are is not known here, but they come in order:
// one more question, with an answer of another kind (the cursor's place,
// ESC [ row ; column R), has every answer before it read once its own
// comes. For half a second at most, in case the terminal never answers.
// Async-signal-safe.
void readAwayAnswers() {
  static constexpr char kWhereIsTheCursor[] = "\x1b[6n";
  termios mode{};
  if (crashTtyIn < 0 || tcgetattr(crashTtyIn, &mode) != 0 ||
      (mode.c_lflag & ICANON) != 0)
    return; // not the game's raw keys: given back already
  writeAll(crashTty, kWhereIsTheCursor, sizeof kWhereIsTheCursor - 1);
  const long long end = monotonicMs() + 500;
  int state = 0; // 1: after ESC, 2: in ESC [ with digits and semicolons
  for (long long left = 500; left > 0; left = end - monotonicMs()) {
    pollfd tty{crashTtyIn, POLLIN, 0};
    const int ready = poll(&tty, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return;
    char bytes[256];
    const ssize_t n = read(crashTtyIn, bytes, sizeof bytes);
    if (n <= 0)
      return;
    for (ssize_t i = 0; i < n; ++i) {
      const char byte = bytes[i];
      if (state == 2 && byte == 'R')
        return;
      if (byte == '\x1b')
        state = 1;
      else if (state == 1 && byte == '[')
        state = 2;
      else if (state != 2 || !((byte >= '0' && byte <= '9') || byte == ';'))
        state = 0;
    }
  }
}

#ifdef HB_HAVE_SANITIZER
void onSanitizerDeath() { emergencyRestore(); }
#endif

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
  // The session's own are the terminal's business even if ignored; a
  // request to end that was ignored stays so.
  for (const int signal : kSessionSignals)
    caught.catchEvenIfIgnored(signal, onSessionSignal);
  caught.catchSignals(requestsToEnd(), onSessionSignal);
  installed = true;
}

void uninstall() {
  if (!installed)
    return;
  for (const int signal : kSessionSignals)
    caught.putBack(signal);
  for (const int signal : requestsToEnd())
    caught.putBack(signal);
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
  crashTtyIn = restore.ttyInFd;
  crashRealStderr = restore.realStderr;
  crashHeldStderr = restore.heldStderr;
  restoreDone = false;
  if (!crashArmed) {
    caught.catchSignals(kCrashSignals, onCrash);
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
    caught.putBack(signal);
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
    readAwayAnswers(); // while the keys are still raw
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

void writingFrame(bool writing) { frameBeingWritten = writing ? 1 : 0; }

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
