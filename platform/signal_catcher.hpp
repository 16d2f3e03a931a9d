// Signals caught by one handler for a while, and each put back to the
// action it had. A signal the program was started with ignored stays
// ignored (whoever started it so meant it to be, as nohup does), unless the
// caller must hear it whatever (catchEvenIfIgnored). The actions before are
// kept in the object by signal number, so that a handler may put its own
// signal back: sigaction is async-signal-safe, and nothing here allocates.
// Nothing is put back by itself: the owner says when (putBack, putBackAll).
#pragma once

#include <array>
#include <csignal>
#include <vector>

namespace hb::platform {

class SignalCatcher {
public:
  using Handler = void (*)(int);

  SignalCatcher() = default;
  SignalCatcher(const SignalCatcher &) = delete;
  SignalCatcher &operator=(const SignalCatcher &) = delete;

  // `flags` are sigaction's: SA_RESTART, or 0 so that a wait is cut short.
  void catchSignal(int signal, Handler handler, int flags = SA_RESTART) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 &&
        before.sa_handler != SIG_IGN)
      catchEvenIfIgnored(signal, handler, flags);
  }
  void catchSignals(const std::vector<int> &signals, Handler handler,
                    int flags = SA_RESTART) {
    for (const int signal : signals)
      catchSignal(signal, handler, flags);
  }
  // Caught again, the action kept is still the one from before the first.
  void catchEvenIfIgnored(int signal, Handler handler, int flags = SA_RESTART) {
    if (signal <= 0 || signal >= NSIG)
      return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (caught_[signal]) {
      ::sigaction(signal, &action, nullptr);
      return;
    }
    if (::sigaction(signal, &action, &previous_[signal]) == 0)
      caught_[signal] = true;
  }

  // Back to the action it had; nothing for a signal not caught.
  void putBack(int signal) {
    if (signal <= 0 || signal >= NSIG || !caught_[signal])
      return;
    ::sigaction(signal, &previous_[signal], nullptr);
    caught_[signal] = false;
  }
  void putBackAll() {
    for (int signal = 1; signal < NSIG; ++signal)
      putBack(signal);
  }

private:
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> caught_{};
};

} // namespace hb::platform
