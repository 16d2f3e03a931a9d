/*
 * Sorts a batch of SDL events into console input, appended to `out`, and requests for the window
 * to act on afterwards. translateEvents walks the batch once, joining a key-down with the text
 * event right behind it. describeKey turns the pair into what pc::mapPcKey takes, and the
 * resulting action becomes an input event, a full-screen request or neither. Pad buttons go
 * through padButton and pc::mapPadButton instead. Nothing is remembered between calls.
 */
#include "platform/window/window_input.hpp"

#include "pc/cp437.hpp"

#include <stdexcept>

namespace hb::platform {

namespace {

// If decoding throws, the characters before the break are dropped too, and the caller sees the
// same empty string as for a key that typed nothing.
std::u32string typedText(const SDL_TextInputEvent &event) {
  try {
    return cp437::decodeUtf8(event.text);
  } catch (const std::invalid_argument &) {
    return {}; // SDL cut a long text in the middle of a character
  }
}

// The character a key has on the layout when it typed no text: SDL names
// printable keys by their unshifted character.
char32_t layoutCharacter(const SDL_Keysym &keysym) {
  const SDL_Keycode sym = keysym.sym;
  // Keys such as F1 or the arrows carry SDL's scancode bit, and Return, Escape and Delete are
  // control codes. They give 0, no character, leaving the mapping only their place and modifiers.
  if ((sym & SDLK_SCANCODE_MASK) != 0 || sym < 0x20 || sym == 0x7F ||
      sym > 0x10FFFF)
    return 0;
  char32_t ch = static_cast<char32_t>(sym);
  const bool shifted = (keysym.mod & KMOD_SHIFT) != 0;
  const bool caps = (keysym.mod & KMOD_CAPS) != 0;
  // Shift and Caps Lock cancel each other: with one of them 'a' becomes 'A', with both it stays
  // 'a'. Other characters stay unshifted, so Shift with '1' still gives '1'.
  if (ch >= U'a' && ch <= U'z' && shifted != caps)
    ch = ch - U'a' + U'A';
  return ch;
}

void typeCharacters(std::u32string_view text, std::vector<InputEvent> &out) {
  for (const char32_t ch : text)
    if (const auto code = pc::typedCode(ch))
      out.push_back({InputEvent::Kind::key, KeyPress{*code, 0}, 0});
}

void keyDown(const SDL_KeyboardEvent &key, std::u32string_view text,
             std::vector<InputEvent> &out, WindowRequests &requests) {
  const pc::KeyAction action = pc::mapPcKey(describeKey(key, text));
  // A held key repeats its key-down; without the repeat test the window would flip in and out of
  // full screen.
  if (action.kind == pc::KeyAction::Kind::fullScreen && key.repeat == 0)
    requests.toggleFullScreen = true;
  if (const auto event = inputEventFor(action))
    out.push_back(*event);
  // A key that typed more than one character (a dead key's accent that
  // does not combine with the letter after it) types the rest as well.
  if (action.kind == pc::KeyAction::Kind::key && text.size() > 1)
    typeCharacters(text.substr(1), out);
}

void windowEvent(const SDL_WindowEvent &event, std::vector<InputEvent> &out,
                 WindowRequests &requests) {
  switch (event.event) {
  case SDL_WINDOWEVENT_CLOSE:
    out.push_back({InputEvent::Kind::closed, {}, 0});
    break;
  case SDL_WINDOWEVENT_EXPOSED:
  case SDL_WINDOWEVENT_SHOWN:
  case SDL_WINDOWEVENT_RESTORED:
  // SDL sends this for size changes made by the program as well as by the user.
  case SDL_WINDOWEVENT_SIZE_CHANGED:
    requests.redraw = true;
    break;
  default:
    break;
  }
}

} // namespace

pc::PadButton padButton(SDL_GameControllerButton button) {
  switch (button) {
  case SDL_CONTROLLER_BUTTON_A:
    return pc::PadButton::south;
  case SDL_CONTROLLER_BUTTON_B:
    return pc::PadButton::east;
  case SDL_CONTROLLER_BUTTON_X:
    return pc::PadButton::west;
  case SDL_CONTROLLER_BUTTON_Y:
    return pc::PadButton::north;
  case SDL_CONTROLLER_BUTTON_BACK:
    return pc::PadButton::back;
  case SDL_CONTROLLER_BUTTON_GUIDE:
    return pc::PadButton::guide;
  case SDL_CONTROLLER_BUTTON_START:
    return pc::PadButton::start;
  case SDL_CONTROLLER_BUTTON_LEFTSTICK:
    return pc::PadButton::leftStick;
  case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
    return pc::PadButton::rightStick;
  case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    return pc::PadButton::leftShoulder;
  case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
    return pc::PadButton::rightShoulder;
  case SDL_CONTROLLER_BUTTON_DPAD_UP:
    return pc::PadButton::dpadUp;
  case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    return pc::PadButton::dpadDown;
  case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    return pc::PadButton::dpadLeft;
  case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    return pc::PadButton::dpadRight;
  default:
    return pc::PadButton::other;
  }
}

pc::KeyDescription describeKey(const SDL_KeyboardEvent &key,
                               std::u32string_view text) {
  const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
  pc::KeyDescription d;
  const int scancode = key.keysym.scancode;
  // The scancode is cast unchanged, so KeyPlace must keep SDL's numbering. Scancode 0 (unknown)
  // and those past rightGui leave the default place.
  if (scancode > 0 && scancode <= static_cast<int>(pc::KeyPlace::rightGui))
    d.place = static_cast<pc::KeyPlace>(scancode);
  // Only the first character fits the description; keyDown types the others.
  d.text = text.empty() ? layoutCharacter(key.keysym) : text.front();
  d.modifiers.shift = (mod & KMOD_SHIFT) != 0;
  d.modifiers.control = (mod & KMOD_CTRL) != 0;
  // The right Alt is AltGr on many layouts: with text it typed, it is no
  // command key.
  d.modifiers.alt =
      (mod & KMOD_LALT) != 0 || ((mod & KMOD_RALT) != 0 && text.empty());
  d.modifiers.numLock = (mod & KMOD_NUM) != 0;
  return d;
}

void translateEvents(std::span<const SDL_Event> events,
                     std::vector<InputEvent> &out, WindowRequests &requests,
                     PadContext pads) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SDL_Event &event = events[i];
    switch (event.type) {
    case SDL_KEYDOWN: {
      // The text a key typed comes as the next event.
      std::u32string text;
      // Advancing `i` consumes the text event, which would otherwise be typed a second time by the
      // case below. `event` was bound earlier and still refers to the key-down.
      if (i + 1 < events.size() && events[i + 1].type == SDL_TEXTINPUT)
        text = typedText(events[++i].text);
      keyDown(event.key, text, out, requests);
      break;
    }
    case SDL_TEXTINPUT: // typed without a key of its own (an input method)
      typeCharacters(typedText(event.text), out);
      break;
    // SDL also sends a quit when its last window is closed, so one click can yield two closed
    // events.
    case SDL_QUIT:
      out.push_back({InputEvent::Kind::closed, {}, 0});
      break;
    case SDL_WINDOWEVENT:
      windowEvent(event.window, out, requests);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      // `pads` is fixed for the whole batch, so each button in it is mapped under the same answer.
      if (const auto e = inputEventFor(
              pc::mapPadButton(padButton(static_cast<SDL_GameControllerButton>(
                                   event.cbutton.button)),
                               pads.yesOrNoAsked)))
        out.push_back(*e);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      requests.padsAdded.push_back(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      requests.padsRemoved.push_back(event.cdevice.which);
      break;
    // A targets reset loses only what was drawn into target textures, a device reset the textures
    // themselves; both ask for the same rebuild.
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      requests.resetTextures = true;
      break;
    // Key and button releases end here: input acts on the press alone.
    default:
      break;
    }
  }
}

} // namespace hb::platform
