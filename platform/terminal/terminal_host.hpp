// The terminal's host: the keys read as raw bytes and decoded, the signals
// that arrived, the clock, and the wait for whichever comes first.
#pragma once

#include "pc/timer/frame_pacer.hpp"
#include "platform/platform.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/taken_terminal.hpp"

#include <chrono>
#include <vector>

namespace hb::platform {

class TtyHost final : public Host {
public:
  // The answers to the display's status requests go to `pacer`; a process
  // continued from outside takes `terminal` again.
  TtyHost(pc::FramePacer &pacer, TakenTerminal &terminal)
      : terminal_(terminal), decoder_(pacer) {}

  Time now() override { return Clock::now() - start_; }
  WallTime wallClock() override;
  void pollInput(std::vector<InputEvent> &events) override;
  void waitForInput(Time deadline) override;
  void suspendProcess() override;

private:
  using Clock = std::chrono::steady_clock;

  void readKeys(std::vector<InputEvent> &events);
  void reportSignals(std::vector<InputEvent> &events);

  TakenTerminal &terminal_;
  Clock::time_point start_ = Clock::now();
  KeyDecoder decoder_;
  bool closed_ = false;
};

} // namespace hb::platform
