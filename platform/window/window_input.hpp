// SDL's events turned into the console's input and the window's own
// requests. Keys go through the PC key mapping: SDL's scancodes are the USB
// HID places it takes, and the text SDL reports for a key-down (the
// SDL_TEXTINPUT event that follows it in the queue) is the text the key
// typed with the keyboard's layout.
#pragma once

#include "platform/key_events.hpp"
#include "platform/platform.hpp"

#include <SDL.h>

#include <span>
#include <string_view>
#include <vector>

namespace hb::platform {

// What the window itself has to do after a batch of events.
struct WindowRequests {
  bool toggleFullScreen = false;
  bool redraw = false;        // exposed or resized
  bool resetTextures = false; // the renderer lost them
  // Game controllers plugged in (SDL's device indexes) and unplugged (their
  // instance ids).
  std::vector<int> padsAdded;
  std::vector<SDL_JoystickID> padsRemoved;
};

// A game controller's button by its place on the pad.
pc::PadButton padButton(SDL_GameControllerButton button);

// What the program asks, as far as the pads' buttons care: the question
// the console has told the display of (Display::questionAsked).
struct PadContext {
  bool yesOrNoAsked = false;
};

// A key-down as the PC key mapping takes it. `text` is what SDL reported
// the key typed, empty when it typed nothing (with Ctrl, or a key without
// a character): then the key's own character on the layout stands in.
pc::KeyDescription describeKey(const SDL_KeyboardEvent &key,
                               std::u32string_view text);

// Translate events taken from SDL's queue, in the order they came.
void translateEvents(std::span<const SDL_Event> events,
                     std::vector<InputEvent> &out, WindowRequests &requests,
                     PadContext pads = {});

} // namespace hb::platform
