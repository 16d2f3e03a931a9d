#include "console/platform/window/window_signals.hpp"

#include <array>
#include <csignal>

namespace hb::platform {

namespace {

constexpr std::array<int, 4> kEnding = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
std::array<struct sigaction, kEnding.size()> previous{};
volatile std::sig_atomic_t pending = 0;

void onEndingSignal(int signal) { pending = signal; }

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
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kEnding.size(); ++i)
    sigaction(kEnding[i], &previous[i], nullptr);
}

int EndingSignals::take() {
  const int signal = pending;
  if (signal != 0)
    pending = 0;
  return signal;
}

} // namespace hb::platform
