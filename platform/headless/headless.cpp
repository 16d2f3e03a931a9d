/*
 * Runs the console on virtual time: the clock stands still until waitForInput moves it to the
 * deadline or the next scripted event, whichever is earlier. pollInput then hands over what has
 * fallen due, so the script advances only while the caller alternates waits and polls.
 */
#include "platform/headless/headless.hpp"

#include <algorithm>

namespace hb::platform {

HeadlessHost::HeadlessHost(WallTime startOfDay) : startOfDay_(startOfDay) {}

WallTime HeadlessHost::wallClock() {
  using namespace std::chrono;
  const auto total =
      milliseconds(((startOfDay_.hours * 60LL + startOfDay_.minutes) * 60 +
                    startOfDay_.seconds) *
                       1000 +
                   startOfDay_.hundredths * 10) +
      duration_cast<milliseconds>(now_);
  // Wraps at midnight: a start of 23:59:59.50 plus 600 ms gives 86400100 ms, which becomes 100 ms,
  // or 00:00:00.10.
  const long long ms = total.count() % (24LL * 3600 * 1000);
  return WallTime{
      static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
      static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

void HeadlessHost::pollInput(std::vector<InputEvent> &events) {
  while (!script_.empty() && script_.begin()->first <= now_) {
    events.push_back(script_.begin()->second);
    script_.erase(script_.begin());
  }
}

void HeadlessHost::waitForInput(Time deadline) {
  ++waits_;
  // Runs before the script is read, so input it adds can still shorten this wait.
  if (onWait)
    onWait(now_);
  Time next = deadline;
  if (!script_.empty())
    next = std::min(next, script_.begin()->first);
  now_ = std::max(now_, next);
  if (script_.empty() && now_ - lastScripted_ > idleLimit)
    throw ScriptExhausted("the program waited past the end of its script");
}

void HeadlessHost::at(Time when, InputEvent event) {
  script_.emplace(when, event);
  lastScripted_ = std::max(lastScripted_, when);
}

void HeadlessHost::pressAt(Time when, KeyPress key) {
  at(when, InputEvent{InputEvent::Kind::key, key, 0});
}

void HeadlessHost::typeAt(Time when, std::string_view text) {
  for (const char ch : text)
    pressAt(when, KeyPress{static_cast<std::uint8_t>(ch), 0});
}

} // namespace hb::platform
