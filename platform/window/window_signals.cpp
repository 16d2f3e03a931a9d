#include "platform/window/window_signals.hpp"

#include "platform/ending_signals.hpp"

#include <csignal>
#include <vector>

namespace hb::platform {

namespace {

// Every request to end, and the hangup: a window has no line that could go
// away, so SIGHUP is one more request.
std::vector<int> endingSignals() {
  std::vector<int> ending = requestsToEnd();
  ending.push_back(SIGHUP);
  return ending;
}

const std::vector<int> kEnding = endingSignals();
std::vector<struct sigaction> previous(kEnding.size());
volatile std::sig_atomic_t pending = 0;

void onEndingSignal(int signal) { pending = signal; }
// A write to a pipe nobody reads fails instead, as in the terminal.
void onBrokenPipe(int) {}
struct sigaction previousPipe {};

} // namespace

// Without SA_RESTART, so that a wait for the window's events is cut short
// by the signal rather than sleeping on to its deadline. A signal the
// program was started with ignored (nohup) stays ignored.
EndingSignals::EndingSignals() {
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kEnding.size(); ++i) {
    sigaction(kEnding[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN)
      sigaction(kEnding[i], &action, nullptr);
  }
  sigaction(SIGPIPE, nullptr, &previousPipe);
  if (previousPipe.sa_handler != SIG_IGN) {
    action.sa_handler = onBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
  }
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kEnding.size(); ++i)
    sigaction(kEnding[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

int EndingSignals::take() {
  const int signal = pending;
  if (signal != 0)
    pending = 0;
  return signal;
}

} // namespace hb::platform
