// Ordinary key input, the break flag and the down-arrow trap.
#include "console/console.hpp"

#include <utility>

namespace hb {

std::string Console::readKey() {
  reachInputPoint();
  pumpInput();
  if (keyQueue_.empty() && !breakFlag_) {
    // A poll that finds nothing right after another one is a poll loop:
    // wait a moment for a key instead of spinning a core.
    if (!waitedSinceEmptyRead_)
      wait(now() + kIdlePoll, Show::latest, Until::input);
    waitedSinceEmptyRead_ = false;
    if (keyQueue_.empty() && !breakFlag_)
      return {};
  }
  if (breakFlag_) {
    breakFlag_ = false;
    return std::string(1, '\x03');
  }
  const platform::KeyPress key = keyQueue_.front();
  keyQueue_.pop_front();
  if (key.code != 0)
    return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.scan)};
}

void Console::setDownArrowHandler(std::function<void()> handler) {
  trapHandler_ = std::move(handler);
  updateTrapDue();
}

// Only presses made from now on count.
void Console::downArrowTrapOn() {
  if (trapState_ == TrapState::off) {
    trapState_ = TrapState::on;
    trapPending_ = false;
  }
  updateTrapDue();
}

void Console::downArrowTrapOff() {
  trapState_ = TrapState::off;
  trapPending_ = false;
  updateTrapDue();
}

void Console::setQuestionAsked(bool asked) {
  if (asked == questionAsked_)
    return;
  questionAsked_ = asked;
  display_.questionAsked(asked);
}

void Console::updateTrapDue() {
  trapDue_ = trapState_ == TrapState::on && trapPending_ && trapHandler_;
}

// The handler runs held: presses made meanwhile are taken and at most one is
// remembered, and it is served at the next delivery point, not now.
void Console::runTrapHandler() {
  trapPending_ = false;
  trapState_ = TrapState::held;
  updateTrapDue();
  trapHandler_();
  if (trapState_ == TrapState::held)
    trapState_ = TrapState::on;
  updateTrapDue();
}

// A press is classified by the trap state in force when it is read.
void Console::recordPress(platform::KeyPress key) {
  if (key == platform::kDownArrow && trapState_ != TrapState::off) {
    trapPending_ = true; // a second press while one is pending is lost
    updateTrapDue();
    return;
  }
  if (keyQueue_.size() < kKeyQueueCapacity)
    keyQueue_.push_back(key);
}

// The break sets the flag that the next readKey or tone takes. A second
// break while the first is still pending, or within a second of it, is the
// player's way out: the program ends at once, as a break in a tone ends it.
void Console::recordBreak() {
  const Time t = host_.now();
  if (breakFlag_ || (lastBreak_ && t - *lastBreak_ <= kBreakRepeat))
    breakOff();
  breakFlag_ = true;
  lastBreak_ = t;
}

void Console::pumpInput() {
  pollEvents();
  if (paused_)
    holdWhilePaused();
}

void Console::pollEvents() {
  events_.clear();
  host_.pollInput(events_);
  for (std::size_t i = 0; i < events_.size(); ++i)
    recordEvent(events_[i]);
}

void Console::recordEvent(const platform::InputEvent &event) {
  using Kind = platform::InputEvent::Kind;
  switch (event.kind) {
  case Kind::key:
    if (paused_)
      endPause(); // the key that ends a pause goes nowhere else
    else
      recordPress(event.key);
    break;
  case Kind::pauseKey:
    if (!paused_)
      beginPause();
    break;
  case Kind::breakKey:
    // The break ends a pause, as on the PC, and counts as a break.
    if (paused_)
      endPause();
    recordBreak();
    break;
  case Kind::suspend:
    suspendProgram();
    break;
  case Kind::resized:
    display_.resized();
    redrawAll();
    break;
  case Kind::closed:
    silenceSpeaker();
    throw ProgramEnd{1, display_.closedMessage(), event.signal};
  case Kind::terminate:
    silenceSpeaker();
    throw ProgramEnd{128 + event.signal, {}, event.signal};
  }
}

} // namespace hb
