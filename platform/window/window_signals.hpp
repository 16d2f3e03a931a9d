// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP, SIGUSR1,
// the real-time signals, ...), caught while the window is open, so that the
// program ends by its own way out (a recording written, the window closed)
// and then dies of the same signal, as it does in the terminal. SIGPIPE is
// ignored while the window is open, as in the terminal: a write to a pipe
// nobody reads fails instead.
#pragma once

namespace hb::platform {

class EndingSignals {
public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals &) = delete;
  EndingSignals &operator=(const EndingSignals &) = delete;

  // The signal that came since the last call, or 0.
  int take();
};

} // namespace hb::platform
