#include "platform/terminal/terminal_host.hpp"

#include "pc/timer/local_time.hpp"
#include "platform/terminal/terminal_signals.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace hb::platform {

WallTime TtyHost::wallClock() { return pc::localTimeOfDay(); }

void TtyHost::pollInput(std::vector<InputEvent> &events) {
  readKeys(events);
  reportSignals(events);
}

// Everything waiting, in the order it came; a flood is taken in bounded
// helpings so that the program keeps running.
void TtyHost::readKeys(std::vector<InputEvent> &events) {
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
}

void TtyHost::reportSignals(std::vector<InputEvent> &events) {
  const signals::Arrived arrived = signals::take();
  if (arrived.continued) {
    // Stopped and continued from outside: whoever had the terminal
    // meanwhile may have changed it.
    terminal_.retake();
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

// Until the deadline, a key, a signal, or the moment the decoder settles an
// unfinished sequence.
void TtyHost::waitForInput(Time deadline) {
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

void TtyHost::suspendProcess() { signals::stopProcess(); }

} // namespace hb::platform
