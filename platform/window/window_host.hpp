// The window's clock and input: SDL's events as the console's input (keys
// and a gamepad's buttons as PC keys, through window_input), the game
// controllers plugged in, the signals that ask the program to end, and the
// wait until the deadline or the next event. What the events ask of the
// window itself (full screen, a redraw) goes to the session.
#pragma once

#include "platform/platform.hpp"
#include "platform/window/window_input.hpp"
#include "platform/window/window_signals.hpp"

#include <SDL.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace hb::platform {

// SDL's game controllers, with the mapping database it ships, for the
// length of a session; without them the keyboard still plays.
struct ControllerSubsystem {
  ControllerSubsystem();
  ~ControllerSubsystem();
  ControllerSubsystem(const ControllerSubsystem &) = delete;
  ControllerSubsystem &operator=(const ControllerSubsystem &) = delete;
  bool ready;
};

class WindowHost final : public Host {
public:
  using Clock = std::chrono::steady_clock;
  // What the program asks, as far as the pads' buttons care (the question
  // the display was told of); what the window itself is to do after a
  // batch of events.
  using PadContextFor = std::function<PadContext()>;
  using RequestsHandler = std::function<void(const WindowRequests &)>;

  WindowHost(PadContextFor padContext, RequestsHandler handleRequests);
  // The window's connection to its X server, which waits watch (-1: none,
  // not on X11).
  void watchConnection(int xConnection) { xConnection_ = xConnection; }

  Time now() override { return Clock::now() - start_; }
  WallTime wallClock() override;
  void pollInput(std::vector<InputEvent> &events) override;
  void waitForInput(Time deadline) override;

private:
  struct ControllerDeleter {
    void operator()(SDL_GameController *pad) const {
      SDL_GameControllerClose(pad);
    }
  };
  using Controller = std::unique_ptr<SDL_GameController, ControllerDeleter>;

  // A pad plugged in plays at once; one unplugged changes nothing else.
  void plugPads(const WindowRequests &requests);

  Clock::time_point start_ = Clock::now();
  int xConnection_ = -1;
  PadContextFor padContext_;
  RequestsHandler handleRequests_;
  ControllerSubsystem controllers_;
  // The game controllers plugged in, by their joystick instance ids.
  std::map<SDL_JoystickID, Controller> pads_;
  std::vector<SDL_Event> events_;
  EndingSignals endingSignals_;
};

} // namespace hb::platform
