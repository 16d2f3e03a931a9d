// A game controller that a test plugs into SDL in its own process: SDL's
// virtual joystick, with the buttons of a standard pad.
#pragma once

#include <SDL.h>

#include <chrono>

namespace hb::testing {

// A game controller plugged into SDL by the test: a virtual joystick with
// the buttons of a standard pad, which SDL maps as one.
class VirtualPad {
public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    if (device_ >= 0)
      joystick_ = SDL_JoystickOpen(device_);
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad &) = delete;
  VirtualPad &operator=(const VirtualPad &) = delete;

  bool plugged() const { return joystick_ != nullptr; }
  SDL_Joystick *joystick() const { return joystick_; }
  // Down and up again, each seen by one pump of SDL's events.
  template <class Console>
  void press(SDL_GameControllerButton button, Console &console) {
    using namespace std::chrono_literals;
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_PRESSED);
    console.pauseFor(30ms);
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_RELEASED);
    console.pauseFor(30ms);
  }
  void unplug() {
    if (joystick_ == nullptr)
      return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id)
        SDL_JoystickDetachVirtual(i);
  }

private:
  int device_ = -1;
  SDL_Joystick *joystick_ = nullptr;
};

} // namespace hb::testing
