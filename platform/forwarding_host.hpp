// A host that hands every call on to another. A wrapper around a
// platform's host (a recorder, a replay, a watch on the input points)
// derives from it and overrides only what it changes.
#pragma once

#include "platform/platform.hpp"

#include <cstdint>
#include <vector>

namespace hb::platform {

class ForwardingHost : public Host {
public:
  explicit ForwardingHost(Host &inner) : inner_(inner) {}

  Time now() override { return inner_.now(); }
  WallTime wallClock() override { return inner_.wallClock(); }
  void pollInput(std::vector<InputEvent> &events) override {
    inner_.pollInput(events);
  }
  void waitForInput(Time deadline) override { inner_.waitForInput(deadline); }
  void suspendProcess() override { inner_.suspendProcess(); }
  void inputPoint(std::uint64_t n) override { inner_.inputPoint(n); }

protected:
  Host &inner_;
};

} // namespace hb::platform
