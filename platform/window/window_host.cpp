#include "platform/window/window_host.hpp"

#include "pc/timer/local_time.hpp"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace hb::platform {

namespace {

// How many events one poll takes from SDL's queue at most, so that a flood
// does not hold the program.
constexpr int kEventBatch = 64;
// How often the pads are read while any is plugged in: a press reaches the
// game well within a step.
constexpr int kPadPollMs = 8;

} // namespace

ControllerSubsystem::ControllerSubsystem()
    : ready(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

ControllerSubsystem::~ControllerSubsystem() {
  if (ready)
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

WindowHost::WindowHost(PadContextFor padContext, RequestsHandler handleRequests)
    : padContext_(std::move(padContext)),
      handleRequests_(std::move(handleRequests)) {}

WallTime WindowHost::wallClock() { return pc::localTimeOfDay(); }

void WindowHost::pollInput(std::vector<InputEvent> &events) {
  SDL_PumpEvents();
  events_.resize(kEventBatch);
  const int n = SDL_PeepEvents(events_.data(), kEventBatch, SDL_GETEVENT,
                               SDL_FIRSTEVENT, SDL_LASTEVENT);
  WindowRequests requests;
  if (n > 0) {
    const std::span taken(events_.data(), static_cast<std::size_t>(n));
    translateEvents(taken, events, requests, padContext_());
  }
  plugPads(requests);
  handleRequests_(requests);
  if (const int signal = endingSignals_.take(); signal != 0)
    events.push_back({InputEvent::Kind::terminate, {}, signal});
}

void WindowHost::plugPads(const WindowRequests &requests) {
  for (const int device : requests.padsAdded)
    if (Controller pad{SDL_GameControllerOpen(device)})
      pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.get()))] =
          std::move(pad);
  for (const SDL_JoystickID id : requests.padsRemoved)
    pads_.erase(id);
}

// Until the deadline or an event. On X11 the wait watches the connection
// to the X server itself: SDL's own wait asks to be woken by a message sent
// to the window on a second connection whenever an event is queued during
// it, even by its own thread, and a message the server takes only after
// the window has gone (the server is slow under load) is an X error that
// ends the process before its way out. A signal cuts either wait short.
void WindowHost::waitForInput(Time deadline) {
  const Time t = now();
  if (deadline <= t)
    return;
  // Whole milliseconds, rounded up, so that the wait never ends early.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - t);
  int timeout = static_cast<int>(std::min<long long>(ms.count(), 60'000));
  if (xConnection_ < 0) {
    SDL_WaitEventTimeout(nullptr, timeout);
    return;
  }
  // Whatever the X library has read already is queued by the pump.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
    return;
  // SDL reads the pads only when its events are pumped.
  if (!pads_.empty())
    timeout = std::min(timeout, kPadPollMs);
  pollfd server{xConnection_, POLLIN, 0};
  poll(&server, 1, timeout);
}

} // namespace hb::platform
