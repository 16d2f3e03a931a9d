// The signals that ask a program to end: every signal whose default action
// ends the process without a core dump, except SIGKILL, which cannot be
// caught. A platform catches them so that the program ends by its own way
// out (a recording written, the screen given back) and then dies of the
// same signal, so that its exit status tells the truth.
#pragma once

#include <csignal>
#include <vector>

namespace hb::platform {

// The session's SIGHUP and SIGPIPE are left to each platform: in a
// terminal they mean the line has gone.
inline std::vector<int> requestsToEnd() {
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

// The signals that end the process with a core dump: a fault, or a limit
// the process ran into. They are crashes: whatever must be saved is saved
// in the handler, with async-signal-safe calls only. SIGXFSZ is not among
// them: the program ignores it (ignoreFileSizeLimitSignal), so that a write
// past the file size limit fails with EFBIG and is reported as any failed
// write is.
inline std::vector<int> crashSignals() {
  return {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU};
}

// A file written past the process's size limit (ulimit -f): the write
// fails with EFBIG, where the signal would end the program with a file
// half-written and no word said.
inline void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace hb::platform
