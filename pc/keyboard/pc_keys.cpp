/*
 * Turns key events and gamepad buttons into the character codes and scan codes of a PC keyboard.
 * mapPcKey is the centre: it offers a key to a chain of small mappers, by place first and by
 * modifiers and typed text last, and the first mapper that claims the key decides. mapBrowserKey
 * runs the same chain and then withholds what the browser keeps, while keyPlaceFromCode supplies
 * places from a browser's key names. Nothing here holds state; the mappers share constant tables
 * indexed by distance from a series' first place, so table order must follow KeyPlace order.
 */
#include "pc/keyboard/pc_keys.hpp"

#include "pc/cp437.hpp"

#include <algorithm>
#include <array>

namespace hb::pc {

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;

// KeyPlace is a scoped enum, so the range tests and table offsets below need this conversion.
constexpr int number(KeyPlace place) { return static_cast<int>(place); }

// A character press carries scan 0 and a scan press carries code 0; isPcKey accepts no mixture of
// the two.
KeyAction press(std::uint8_t code) {
  return {KeyAction::Kind::key, KeyPress{code, 0}};
}
KeyAction scanPress(std::uint8_t scanCode) {
  return {KeyAction::Kind::key, KeyPress{0, scanCode}};
}
constexpr KeyAction kNothing{};

// The PC's scan codes of the letter keys, a to z.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Alt with 1 to 9 and 0.
constexpr std::uint8_t kAltDigit1Scan = 120;

bool isLetterPlace(KeyPlace place) {
  return number(place) >= number(KeyPlace::a) &&
         number(place) <= number(KeyPlace::z);
}
// Zero comes last in the series, after 9, so the upper bound is digit0 and not a ninth digit.
bool isDigitPlace(KeyPlace place) {
  return number(place) >= number(KeyPlace::digit1) &&
         number(place) <= number(KeyPlace::digit0);
}

// The letter a key types, lower case: its text if that is a Latin letter,
// else the letter printed on its place on a US keyboard.
char32_t letterOf(const KeyDescription &key) {
  if (key.text >= U'a' && key.text <= U'z')
    return key.text;
  if (key.text >= U'A' && key.text <= U'Z')
    return key.text - U'A' + U'a';
  if (key.text == 0 && isLetterPlace(key.place))
    return U'a' +
           static_cast<char32_t>(number(key.place) - number(KeyPlace::a));
  return 0;
}

// The grey cursor and editing keys.
std::uint8_t navigationScan(KeyPlace place) {
  switch (place) {
  case KeyPlace::up:
    return scan::up;
  case KeyPlace::down:
    return scan::down;
  case KeyPlace::left:
    return scan::left;
  case KeyPlace::right:
    return scan::right;
  case KeyPlace::home:
    return scan::home;
  case KeyPlace::end:
    return scan::end;
  case KeyPlace::pageUp:
    return scan::pageUp;
  case KeyPlace::pageDown:
    return scan::pageDown;
  case KeyPlace::insert:
    return scan::insert;
  case KeyPlace::del:
    return scan::del;
  // 0 can mean "not a navigation key" because no scan code returned above is 0; mapPcKey and
  // isPcKey both rely on that.
  default:
    return 0;
  }
}

// The keypad's digit keys and point without Num Lock, in the order of
// their places (1 to 9, 0, point). Keypad 5 has no code then.
constexpr std::array<std::uint8_t, 11> kKeypadScan = {
    scan::end,  scan::down, scan::pageDown, scan::left,   0,        scan::right,
    scan::home, scan::up,   scan::pageUp,   scan::insert, scan::del};
// Shares its index with kKeypadScan, so the two must stay in the same order: index 6 is keypad 7,
// which is '7' here and Home there.
constexpr std::array<char, 11> kKeypadChar = {'1', '2', '3', '4', '5', '6',
                                              '7', '8', '9', '0', '.'};

// An empty result means the key is not handled here and mapPcKey goes on to its next mapper;
// kNothing means the key is claimed but delivers nothing.
std::optional<KeyAction> keypadKey(const KeyDescription &key) {
  switch (key.place) {
  case KeyPlace::keypadDivide:
    return press('/');
  case KeyPlace::keypadMultiply:
    return press('*');
  case KeyPlace::keypadMinus:
    return press('-');
  case KeyPlace::keypadPlus:
    return press('+');
  case KeyPlace::keypadEnter:
    return press(kEnter);
  default:
    break;
  }
  // Keypad 1 to the point are places 89 to 99, giving 0 to 10. Keypad equal, 103, gives 14 and
  // fails the range test, so it is left to its typed text.
  const int i = number(key.place) - number(KeyPlace::keypad1);
  if (i < 0 || i >= static_cast<int>(kKeypadScan.size()))
    return std::nullopt;
  // The keypad's 2 is the down-arrow key's scan code whatever Num Lock
  // says, so it always drops a charge.
  if (key.place == KeyPlace::keypad2)
    return scanPress(scan::down);
  // Shift inverts Num Lock, as on the PC.
  if (key.modifiers.numLock != key.modifiers.shift)
    return press(static_cast<std::uint8_t>(kKeypadChar[i]));
  // Keypad 5 ends here with kNothing; an empty result would let mapPcKey go on and use the key's
  // text.
  if (kKeypadScan[i] == 0)
    return kNothing;
  return scanPress(kKeypadScan[i]);
}

// F1 to F10 run in step in both numberings: F3 is place 60, so n is 2 and the scan code is 61. F11
// and F12 have scan codes outside that run and are matched one by one.
std::optional<KeyAction> functionKey(KeyPlace place) {
  const int n = number(place) - number(KeyPlace::f1);
  if (n >= 0 && n < 10)
    return scanPress(static_cast<std::uint8_t>(scan::f1 + n));
  if (place == KeyPlace::f11)
    return scanPress(scan::f11);
  if (place == KeyPlace::f12)
    return scanPress(scan::f12);
  return std::nullopt;
}

// Has to be asked before the other mappers, since functionKey would claim F11, and keypadKey or
// editingKey would claim Enter whatever Alt says.
bool isFullScreenKey(const KeyDescription &key) {
  return key.place == KeyPlace::f11 ||
         (key.modifiers.alt &&
          (key.place == KeyPlace::enter || key.place == KeyPlace::keypadEnter));
}

std::optional<KeyAction> editingKey(const KeyDescription &key) {
  switch (key.place) {
  case KeyPlace::enter:
    return press(kEnter);
  case KeyPlace::escape:
    return press(kEscape);
  case KeyPlace::backspace:
    return press(kBackspace);
  case KeyPlace::tab:
    // Shift+Tab has no character code, so it is the one key here that goes out as a scan code.
    return key.modifiers.shift ? scanPress(scan::shiftTab) : press(kTab);
  default:
    return std::nullopt;
  }
}

// Alt with a letter or a digit gives no character, only the key's scan
// code (the PC's Alt codes).
std::optional<KeyAction> altKey(const KeyDescription &key) {
  // Goes by place and ignores the text, so the layout does not matter. Alt with the 0 key is 120 +
  // 39 - 30 = 129, one past Alt+9.
  if (isLetterPlace(key.place))
    return scanPress(kLetterScan[number(key.place) - number(KeyPlace::a)]);
  if (isDigitPlace(key.place))
    return scanPress(static_cast<std::uint8_t>(
        kAltDigit1Scan + number(key.place) - number(KeyPlace::digit1)));
  return std::nullopt;
}

// Ctrl with a letter gives the control code 1 to 26; Ctrl+C is the break
// key.
KeyAction controlKey(const KeyDescription &key) {
  const char32_t letter = letterOf(key);
  if (letter == 0)
    return kNothing;
  if (letter == U'c')
    return {KeyAction::Kind::breakKey};
  // Ctrl+S pauses, as it stops a terminal's output.
  if (letter == U's')
    return {KeyAction::Kind::pause};
  // Ctrl+A gives 1 and Ctrl+Z 26. Some results equal other keys' codes: Ctrl+H is 8, like
  // Backspace, and Ctrl+M is 13, like Enter.
  return press(static_cast<std::uint8_t>(letter - U'a' + 1));
}

// The place is a plain usage number because some entries, such as 45 for "Minus", have no KeyPlace
// enumerator. The cast in keyPlaceFromCode is still well defined, as the enum has a fixed
// underlying type.
struct CodeName {
  std::string_view name;
  int place;
};

constexpr CodeName kCodeNames[] = {
    {"Enter", 40},          {"Escape", 41},
    {"Backspace", 42},      {"Tab", 43},
    {"Space", 44},          {"Minus", 45},
    {"Equal", 46},          {"BracketLeft", 47},
    {"BracketRight", 48},   {"Backslash", 49},
    {"IntlHash", 50},       {"Semicolon", 51},
    {"Quote", 52},          {"Backquote", 53},
    {"Comma", 54},          {"Period", 55},
    {"Slash", 56},          {"CapsLock", 57},
    {"PrintScreen", 70},    {"ScrollLock", 71},
    {"Pause", 72},          {"Insert", 73},
    {"Home", 74},           {"PageUp", 75},
    {"Delete", 76},         {"End", 77},
    {"PageDown", 78},       {"ArrowRight", 79},
    {"ArrowLeft", 80},      {"ArrowDown", 81},
    {"ArrowUp", 82},        {"NumLock", 83},
    {"NumpadDivide", 84},   {"NumpadMultiply", 85},
    {"NumpadSubtract", 86}, {"NumpadAdd", 87},
    {"NumpadEnter", 88},    {"NumpadDecimal", 99},
    {"IntlBackslash", 100}, {"ContextMenu", 101},
    {"NumpadEqual", 103},   {"ControlLeft", 224},
    {"ShiftLeft", 225},     {"AltLeft", 226},
    {"MetaLeft", 227},      {"ControlRight", 228},
    {"ShiftRight", 229},    {"AltRight", 230},
    {"MetaRight", 231},
};

// The names that run through a series: "KeyA" to "KeyZ", "Digit0" to
// "Digit9", "Numpad0" to "Numpad9", "F1" to "F12".
std::optional<int> seriesPlace(std::string_view code) {
  // Gives an empty view both when the prefix is absent and when nothing follows it; the size tests
  // below reject the two alike.
  const auto suffix = [&](std::string_view prefix) -> std::string_view {
    return code.starts_with(prefix) ? code.substr(prefix.size())
                                    : std::string_view{};
  };
  if (const auto s = suffix("Key"); s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z')
    return number(KeyPlace::a) + (s[0] - 'A');
  if (const auto s = suffix("Digit");
      s.size() == 1 && s[0] >= '0' && s[0] <= '9')
    return s[0] == '0' ? number(KeyPlace::digit0)
                       : number(KeyPlace::digit1) + (s[0] - '1');
  if (const auto s = suffix("Numpad");
      s.size() == 1 && s[0] >= '0' && s[0] <= '9')
    return s[0] == '0' ? number(KeyPlace::keypad0)
                       : number(KeyPlace::keypad1) + (s[0] - '1');
  // At most two characters are read, so n stays below 100. "F12" gives 58 + 12 - 1 = 69, while
  // "F0" and "F13" fall through to an empty result.
  if (const auto s = suffix("F"); !s.empty() && s.size() <= 2) {
    int n = 0;
    for (const char c : s) {
      if (c < '0' || c > '9')
        return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12)
      return number(KeyPlace::f1) + n - 1;
  }
  return std::nullopt;
}

} // namespace

// Names match exactly, case included. "NumpadDivide" passes the series by, since more than one
// character follows its prefix, and is then found in the table.
KeyPlace keyPlaceFromCode(std::string_view code) {
  if (const auto place = seriesPlace(code))
    return static_cast<KeyPlace>(*place);
  for (const CodeName &entry : kCodeNames)
    if (entry.name == code)
      return static_cast<KeyPlace>(entry.place);
  return KeyPlace::unknown;
}

std::optional<std::uint8_t> typedCode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F)
    return static_cast<std::uint8_t>(ch);
  // Codes below 0x80 are refused here: they would be glyphs of control codes, or 127, and a glyph
  // sent as its code would act as a control key, 13 as Enter for instance.
  if (const auto code = cp437::codeOf(ch); code && *code >= 0x80)
    return code;
  return std::nullopt;
}

// The order of the tests is the rule for keys that fit several. Navigation, keypad, function and
// editing keys come before Ctrl and Alt, so Ctrl+Home is still Home.
KeyAction mapPcKey(const KeyDescription &key, FullScreenKeys fullScreen) {
  const KeyModifiers &m = key.modifiers;
  if (fullScreen == FullScreenKeys::host && isFullScreenKey(key))
    return {KeyAction::Kind::fullScreen};
  if (key.place == KeyPlace::pause)
    return {m.control ? KeyAction::Kind::breakKey : KeyAction::Kind::pause};
  if (const std::uint8_t s = navigationScan(key.place); s != 0)
    return scanPress(s);
  if (const auto action = keypadKey(key))
    return *action;
  if (const auto action = functionKey(key.place))
    return *action;
  if (const auto action = editingKey(key))
    return *action;
  // Ctrl is tested before Alt, so Ctrl+Alt+A gives code 1 and not the Alt scan code.
  if (m.control)
    return controlKey(key);
  // With Alt held, a key that is neither letter nor digit ends as nothing instead of typing its
  // text.
  if (m.alt)
    return altKey(key).value_or(kNothing);
  if (const auto code = typedCode(key.text))
    return press(*code);
  return kNothing;
}

KeyAction mapBrowserKey(const KeyDescription &key, bool composing) {
  const KeyAction action = mapPcKey(key);
  // Returned before the tests below, so F11 and Alt+Enter keep their meaning during a composition
  // and with Meta or Ctrl held.
  if (action.kind == KeyAction::Kind::fullScreen)
    return action;
  if (composing || key.modifiers.meta || key.place == KeyPlace::f5 ||
      key.place == KeyPlace::f12)
    return kNothing;
  // Ctrl with any other key is one of the browser's commands.
  if (key.modifiers.control && action.kind == KeyAction::Kind::key)
    return kNothing;
  return action;
}

// Reaches the same codes as altKey, but from a character instead of a place: 'B' and 'b' both give
// scan code 48, and '5' gives 120 + 4 = 124.
std::optional<KeyPress> altKeyFor(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z')
    ch = ch - U'A' + U'a';
  if (ch >= U'a' && ch <= U'z')
    return KeyPress{0, kLetterScan[ch - U'a']};
  if (ch >= U'1' && ch <= U'9')
    return KeyPress{0, static_cast<std::uint8_t>(kAltDigit1Scan + (ch - U'1'))};
  if (ch == U'0')
    return KeyPress{0, static_cast<std::uint8_t>(kAltDigit1Scan + 9)};
  return std::nullopt;
}

// Must accept whatever the mappers above can produce, so a new scan code there needs a matching
// test here. The empty press, code 0 with scan 0, is refused.
bool isPcKey(KeyPress key) {
  if (key.code != 0)
    return key.scan == 0;
  const std::uint8_t s = key.scan;
  if (s == scan::shiftTab || (s >= scan::f1 && s < scan::f1 + 10) ||
      s == scan::f11 || s == scan::f12 ||
      (s >= kAltDigit1Scan && s < kAltDigit1Scan + 10) ||
      std::find(kLetterScan.begin(), kLetterScan.end(), s) != kLetterScan.end())
    return true;
  // Asks navigationScan itself about places 73 to 82 instead of repeating its scan codes, so the
  // two cannot disagree over those keys.
  for (int place = number(KeyPlace::insert); place <= number(KeyPlace::up);
       ++place)
    if (s != 0 && navigationScan(static_cast<KeyPlace>(place)) == s)
      return true;
  return false;
}

KeyAction mapPadButton(PadButton button, bool yesOrNoAsked) {
  switch (button) {
  case PadButton::south:
    // The question changes only the south and east buttons; the D-pad's down stays the down arrow
    // while one is asked.
    return yesOrNoAsked ? press('y') : scanPress(scan::down);
  case PadButton::east:
    return yesOrNoAsked ? press('n') : kNothing;
  case PadButton::dpadDown:
    return scanPress(scan::down);
  case PadButton::start:
    return press(kEnter);
  case PadButton::back:
    return {KeyAction::Kind::pause};
  default:
    return kNothing;
  }
}

} // namespace hb::pc
