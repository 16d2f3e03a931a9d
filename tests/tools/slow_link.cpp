// A slow line between a program and the terminal: runs the command on a
// pseudo-terminal of its own and passes what it writes on to this
// terminal at a fixed number of bytes a second, reading no faster, so that
// the program's writes back up as they do over a slow link. What is typed
// (and what the terminal answers) goes the other way at once.
//
//   slow_link BYTES_PER_SECOND LIMIT_SECONDS command [argument...]
//
// The line stays up until the command ends, the terminal goes away, a
// hangup, interrupt or termination signal comes, or LIMIT_SECONDS pass;
// then the command's line is hung up and the command reaped (killed if it
// has not ended a few seconds later), so that nothing is left running.
// Exits with the command's status (128 + n when a signal n ended it).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int signal) { stopSignal = signal; }

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The stop signals are blocked except inside the wait, so that one that
// comes between a check and the wait still ends the wait.
sigset_t catchStopSignals() {
  sigset_t stops, during;
  sigemptyset(&stops);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) {
    sigaddset(&stops, signal);
    sigaction(signal, &action, nullptr);
  }
  sigprocmask(SIG_BLOCK, &stops, &during);
  sigdelset(&during, SIGHUP);
  sigdelset(&during, SIGINT);
  sigdelset(&during, SIGTERM);
  return during;
}

bool writeAll(int fd, const char *bytes, ssize_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, static_cast<std::size_t>(length));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    length -= n;
  }
  return true;
}

int exitStatus(int status) {
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Hangs up the command's line and waits for it to end, a few seconds at
// most before it is killed.
int hangUpAndReap(pid_t child, int master) {
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == child)
    return status;
  close(master);
  kill(-child, SIGHUP); // its process group, should the line not tell it
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    if (waitpid(child, &status, WNOHANG) == child)
      return status;
    std::this_thread::sleep_for(10ms);
  }
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(
        stderr, "usage: slow_link BYTES_PER_SECOND LIMIT_SECONDS command...\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const auto limit = std::chrono::duration<double>(std::atof(argv[2]));
  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  winsize size{};
  ioctl(0, TIOCGWINSZ, &size);
  const sigset_t duringWait = catchStopSignals();
  int master = -1;
  const pid_t child =
      forkpty(&master, nullptr, terminal ? &saved : nullptr, &size);
  if (child < 0)
    return 1;
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &duringWait, nullptr);
    for (int signal : kStopSignals)
      std::signal(signal, SIG_DFL);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }

  const auto start = Clock::now();
  double sent = 0;
  char buffer[4096];
  while (stopSignal == 0 && Clock::now() - start < limit) {
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    const double allowed = rate * seconds - sent;
    // Time until one more byte may go, when none may now; the limit is
    // looked at once a second.
    const long waitNs =
        allowed >= 1 ? 1'000'000'000L
                     : std::max(1'000'000L,
                                static_cast<long>((1 - allowed) / rate * 1e9));
    const timespec wait{waitNs / 1'000'000'000L, waitNs % 1'000'000'000L};
    pollfd fds[2] = {{master, static_cast<short>(allowed >= 1 ? POLLIN : 0), 0},
                     {0, POLLIN, 0}};
    if (ppoll(fds, 2, &wait, &duringWait) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[1].revents != 0) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0 || !writeAll(master, buffer, n))
        break; // the terminal has gone away
    }
    if (fds[0].revents != 0) {
      const auto take =
          static_cast<std::size_t>(std::min<double>(allowed, sizeof buffer));
      const ssize_t n = read(master, buffer, std::max<std::size_t>(take, 1));
      if (n <= 0 || !writeAll(1, buffer, n))
        break; // the command's side is closed, or the terminal gone
      sent += static_cast<double>(n);
    }
    // A budget saved up while nothing was written is not spent in a burst.
    if (rate * seconds - sent > rate / 50)
      sent = rate * seconds - rate / 50;
  }
  const int status = hangUpAndReap(child, master);
  if (terminal)
    tcsetattr(0, TCSANOW, &saved);
  return exitStatus(status);
}
