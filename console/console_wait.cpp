// The one waiting primitive and what happens around a wait: presenting the
// screen, holding while the display cannot show it, job control.
#include "console/console.hpp"

#include <algorithm>
#include <chrono>

namespace hb {

Time Console::now() { return host_.now(); }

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
  wait(deadline, show, false);
}

void Console::waitForInputUntil(Time deadline) {
  wait(deadline, Show::latest, true);
}

bool Console::inputWaiting() const {
  return !keyQueue_.empty() || breakFlag_ || trapDue_;
}

void Console::wait(Time deadline, Show show, bool untilInput) {
  waitedSinceEmptyRead_ = true;
  for (;;) {
    pumpInput();
    holdWhileUnusable();
    presentIfDue(show);
    const Time t = now();
    if (t >= deadline || (untilInput && inputWaiting()))
      return;
    Time wake = deadline;
    if (frameVersion(show) != presentedVersion_)
      wake = std::min(wake, lastPresent_ + display_.frameInterval());
    host_.waitForInput(std::max(wake, t));
  }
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
  display_.present(show == Show::latest ? cells_ : staged_);
  presentedVersion_ = frame;
  lastPresent_ = t;
}

// A display that cannot show the screen (a terminal too small) holds the
// program here: nothing of the game runs until it can again.
void Console::holdWhileUnusable() {
  if (display_.usable())
    return;
  while (!display_.usable()) {
    display_.present(cells_);
    host_.waitForInput(now() + std::chrono::milliseconds(250));
    pumpInput();
  }
  redrawAll();
}

// Job control: the terminal and the speaker are given back while stopped
// and taken again on resume, with a full redraw at the next present.
void Console::suspendProgram() {
  audio_.suspend();
  ++speakerStops_;
  display_.suspend();
  host_.suspendProcess();
  display_.resume();
  audio_.resume();
  toneEnd_ = std::min(toneEnd_, now());
  redrawAll();
}

} // namespace hb
