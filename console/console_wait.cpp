// The one waiting primitive and what happens around a wait: presenting the
// screen, and the holds: while the display cannot show it, job control, the
// Pause key.
#include "console/console.hpp"

#include <algorithm>
#include <chrono>

namespace hb {

// Console time leaves out every hold: it stands still while the program is
// held and goes on from there afterwards.
Time Console::now() {
  return (holds_ > 0 ? holdStart_ : host_.now()) - heldTime_;
}

void Console::sleepUntil(Time deadline) { waitOnHost(deadline + heldTime_); }

// Every wait of the console: until the deadline (host time), the next
// input, or the display's next change of its own, which it is then asked
// to make.
void Console::waitOnHost(Time deadline) {
  if (const auto next = display_.nextAnimation())
    deadline = std::min(deadline, *next);
  host_.waitForInput(deadline);
  if (const auto next = display_.nextAnimation()) {
    const Time t = host_.now();
    if (t >= *next)
      display_.animate(t);
  }
}

void Console::stageFrame() {
  if (stagedVersion_ == version_)
    return;
  staged_ = cells_;
  stagedVersion_ = version_;
}

void Console::pauseFor(Duration duration, Show show) {
  waitUntil(now() + duration, show);
}

void Console::waitUntil(Time deadline, Show show) {
  reachInputPoint();
  wait(deadline, show, Until::deadline);
}

void Console::waitForInputUntil(Time deadline) {
  reachInputPoint();
  wait(deadline, Show::latest, Until::input);
}

void Console::waitServingTrap(Time deadline, Show show) {
  for (;;) {
    reachInputPoint();
    wait(deadline, show, Until::trapPress);
    if (!trapDue_)
      return;
    runTrapHandler();
  }
}

// Each readKey, tone and wait the program calls is one input point, however
// long it lasts and whether or not it waits, so the count does not depend
// on the clock.
void Console::reachInputPoint() { host_.inputPoint(++inputPoints_); }

bool Console::inputWaiting() const {
  return !keyQueue_.empty() || breakFlag_ || trapDue_;
}

void Console::wait(Time deadline, Show show, Until until) {
  waitedSinceEmptyRead_ = true;
  for (;;) {
    pumpInput();
    holdWhileUnusable();
    presentIfDue(show);
    const Time t = now();
    if (t >= deadline || (until == Until::input && inputWaiting()) ||
        (until == Until::trapPress && trapDue_))
      return;
    Time wake = deadline;
    if (frameVersion(show) != presentedVersion_)
      wake = std::min(wake, lastPresent_ + display_.frameInterval());
    sleepUntil(std::max(wake, t));
  }
}

platform::Frame Console::displayFrame(Show show) const {
  return {show == Show::latest ? cells_ : staged_,
          {cursorRow_, cursorColumn_, cursorVisible_},
          static_cast<std::uint8_t>(border_)};
}

// At most once per display frame, and only when the frame differs from what
// the display last got.
void Console::presentIfDue(Show show) {
  const std::uint64_t frame = frameVersion(show);
  if (frame == presentedVersion_)
    return;
  const Time t = now();
  if (presentedVersion_ != 0 && t < lastPresent_ + display_.frameInterval())
    return;
  display_.present(displayFrame(show));
  presentedVersion_ = frame;
  lastShown_ = show;
  lastPresent_ = t;
}

// A display that cannot show the screen (a terminal too small) holds the
// program here: nothing of the game runs until it can again.
void Console::holdWhileUnusable() {
  if (display_.usable())
    return;
  beginHold();
  while (!display_.usable()) {
    display_.present(displayFrame(Show::latest));
    waitOnHost(host_.now() + std::chrono::milliseconds(250));
    pumpInput();
  }
  endHold();
  redrawAll();
}

// Job control: the terminal is given back while stopped and taken again on
// resume, with a full redraw at the next present.
void Console::suspendProgram() {
  beginHold();
  display_.suspend();
  host_.suspendProcess();
  display_.resume();
  endHold();
  redrawAll();
}

// The PC's Pause key holds the machine until the next key, which is used up
// by it. The display marks the pause; nothing else changes on the screen.
void Console::beginPause() {
  paused_ = true;
  beginHold();
  display_.showPauseMark(true);
}

void Console::endPause() {
  paused_ = false;
  display_.showPauseMark(false);
  endHold();
}

// Inside the input pump, so whatever the program was doing stands still:
// a step, a tone's wait, a keyboard poll. Events go on being read, and the
// next key ends the pause.
void Console::holdWhilePaused() {
  while (paused_) {
    if (presentedVersion_ == 0)
      presentIfDue(lastShown_); // after a resize or job control
    waitOnHost(host_.now() + std::chrono::seconds(1));
    pollEvents();
  }
}

// While held, the clock stands still and the speaker is silent; holds may
// nest (job control while paused), and only the outermost one counts.
void Console::beginHold() {
  if (holds_++ > 0)
    return;
  holdStart_ = host_.now();
  audio_.suspend();
}

void Console::endHold() {
  if (--holds_ > 0)
    return;
  heldTime_ += host_.now() - holdStart_;
  audio_.resume();
  resumeSpeaker();
}

} // namespace hb
