// The PC keyboard as the console knows it: the key codes the keyboard
// services give, and the mapping from a key event of a window system or a
// web browser to them. Both name a key's place on the keyboard by its USB
// HID keyboard usage (SDL's scancodes are those numbers; a browser's
// KeyboardEvent.code names them), and report the text it types separately.
#pragma once

#include "pc/keyboard/key_press.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace hb::pc {

// PC scan codes of the keys without a character code.
namespace scan {
inline constexpr std::uint8_t shiftTab = 15;
inline constexpr std::uint8_t f1 = 59; // F1 to F10 are 59 to 68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t pageUp = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t pageDown = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
} // namespace scan

// A key's place on the keyboard: its USB HID keyboard usage (page 7).
enum class KeyPlace : std::uint16_t {
  unknown = 0,
  a = 4, // a to z are 4 to 29
  z = 29,
  digit1 = 30, // 1 to 9 are 30 to 38, 0 is 39
  digit0 = 39,
  enter = 40,
  escape = 41,
  backspace = 42,
  tab = 43,
  space = 44,
  capsLock = 57,
  f1 = 58, // F1 to F12 are 58 to 69
  f5 = 62,
  f10 = 67,
  f11 = 68,
  f12 = 69,
  printScreen = 70,
  scrollLock = 71,
  pause = 72,
  insert = 73,
  home = 74,
  pageUp = 75,
  del = 76,
  end = 77,
  pageDown = 78,
  right = 79,
  left = 80,
  down = 81,
  up = 82,
  numLock = 83,
  keypadDivide = 84,
  keypadMultiply = 85,
  keypadMinus = 86,
  keypadPlus = 87,
  keypadEnter = 88,
  keypad1 = 89, // keypad 1 to 9 are 89 to 97, keypad 0 is 98
  keypad2 = 90,
  keypad9 = 97,
  keypad0 = 98,
  keypadPoint = 99,
  keypadEqual = 103,
  keypadComma = 133,
  leftControl = 224,
  leftShift = 225,
  leftAlt = 226,
  leftGui = 227,
  rightControl = 228,
  rightShift = 229,
  rightAlt = 230,
  rightGui = 231,
};

// The place a browser's KeyboardEvent.code names ("KeyA", "ArrowDown",
// "Numpad2", ...); unknown for a name this keyboard does not have.
KeyPlace keyPlaceFromCode(std::string_view code);

struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false; // Alt as a command key, not AltGr
  bool numLock = false;
  bool meta = false; // the system's own command key (Windows, Command)
};

// One key going down (or repeating) as the platform reports it.
struct KeyDescription {
  KeyPlace place = KeyPlace::unknown;
  // The character the key types with the keyboard's layout, Shift and
  // AltGr, as the platform reports it; 0 when it types none.
  char32_t text = 0;
  KeyModifiers modifiers;
};

// What a key-down means to the console.
struct KeyAction {
  enum class Kind {
    none,       // nothing the PC keyboard would deliver
    key,        // a key press: `key`
    breakKey,   // Ctrl+C or Ctrl+Break
    pause,      // Pause or Ctrl+S
    fullScreen, // Alt+Enter or F11: the window's own business
  };
  Kind kind = Kind::none;
  KeyPress key{};
  friend bool operator==(const KeyAction &, const KeyAction &) = default;
};

// Whether F11 and Alt+Enter are the host's own full screen (a window, a
// page) or, where the host has none (a terminal), the PC's F11 and Enter.
enum class FullScreenKeys { host, pc };

// Letters and other typed characters by their text, so that every layout
// types what its keys show; the cursor keys, the keypad and the function
// keys by place. The keypad's 2 is the down arrow whatever Num Lock says.
KeyAction mapPcKey(const KeyDescription &key,
                   FullScreenKeys fullScreen = FullScreenKeys::host);

// True for a key press the PC keyboard gives through this mapping: a
// character code alone, or code 0 with the scan code of a key without a
// character (scan above) or of Alt with a letter or a digit.
bool isPcKey(KeyPress key);

// A key-down in a web browser, which has commands of its own on keys: with
// Meta, with Ctrl (but for Ctrl+C and Ctrl+Break, the break key, and Ctrl+S,
// the pause), F5 (reload) and F12 (its tools) they stay the browser's, as do
// keys typed into an input method's composition. Everything else means what
// mapPcKey says, and the page keeps from the browser (no scrolling, no
// find-as-you-type) every key that means something, F11 and Alt+Enter, its
// full screen, among them.
KeyAction mapBrowserKey(const KeyDescription &key, bool composing);

// Alt with the key that types `ch`, a letter of either case or a digit: the
// PC gives no character, only the key's scan code. Empty for any other.
std::optional<KeyPress> altKeyFor(char32_t ch);

// The code page 437 code of a typed character, if the code page has it as a
// character one can type (not the glyphs of the control codes).
std::optional<std::uint8_t> typedCode(char32_t ch);

// A gamepad's buttons by their place on the pad (the south face button is
// the one nearest the player: A on some pads, cross on others).
enum class PadButton {
  south,
  east,
  west,
  north,
  back, // also called select or view
  guide,
  start,
  leftStick,
  rightStick,
  leftShoulder,
  rightShoulder,
  dpadUp,
  dpadDown,
  dpadLeft,
  dpadRight,
  other,
};

// What a gamepad's button press means to the console, as a key of the PC
// keyboard would: the south button and the D-pad's down are the down-arrow
// key (they drop a charge, and go on from the title and the pages); while
// a yes-or-no question is asked (as the program says, never read off the
// screen) the south button is "y" and the east button "n"; Start is Enter, a
// key that goes on wherever any key does; back pauses. Every other button means
// nothing.
KeyAction mapPadButton(PadButton button, bool yesOrNoAsked);

} // namespace hb::pc
