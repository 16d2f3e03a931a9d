#include "platform/window/window_signals.hpp"

#include "platform/ending_signals.hpp"
#include "platform/signal_catcher.hpp"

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
SignalCatcher caught;
volatile std::sig_atomic_t pending = 0;

void onEndingSignal(int signal) { pending = signal; }
// A write to a pipe nobody reads fails instead, as in the terminal.
void onBrokenPipe(int) {}

} // namespace

// Without SA_RESTART, so that a wait for the window's events is cut short
// by the signal rather than sleeping on to its deadline.
EndingSignals::EndingSignals() {
  caught.catchSignals(kEnding, onEndingSignal, 0);
  caught.catchSignal(SIGPIPE, onBrokenPipe, SA_RESTART);
}

EndingSignals::~EndingSignals() { caught.putBackAll(); }

int EndingSignals::take() {
  const int signal = pending;
  if (signal != 0)
    pending = 0;
  return signal;
}

} // namespace hb::platform
