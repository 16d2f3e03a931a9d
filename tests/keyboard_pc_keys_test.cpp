// Key events of a window system or a browser, by place and text, as the
// PC keyboard's codes.
#include "pc/keyboard/pc_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hb::pc;
using Kind = hb::pc::KeyAction::Kind;

// Modifier sets for the cases below. A designated initialiser leaves the fields it doesn't name at
// their defaults, so each of these helpers turns on one modifier alone and a case fails for that
// modifier only.
hb::pc::KeyModifiers none() { return {}; }
hb::pc::KeyModifiers numLock() { return {.numLock = true}; }
hb::pc::KeyModifiers shift() { return {.shift = true}; }
hb::pc::KeyModifiers control() { return {.control = true}; }
hb::pc::KeyModifiers alt() { return {.alt = true}; }

// A press that has a character code carries scan 0. The pair is compared whole, so a mapping that
// filled in both halves would fail the case.
hb::pc::KeyAction key(std::uint8_t code) {
  return {Kind::key, KeyPress{code, 0}};
}
// The other form: code 0 and the scan code in the second half, for keys such as the arrows and F1
// that have no character.
hb::pc::KeyAction scanKey(std::uint8_t s) {
  return {Kind::key, KeyPress{0, s}};
}

// One row of the table: a key as the host describes it (place, typed character or 0, modifiers)
// and the action it must give. An expected value of {} is the default action, meaning the key
// gives the console nothing.
struct MapCase {
  // Becomes the end of the test's name, so it must be unique within the table and made of letters
  // and digits, or GoogleTest refuses the suite.
  const char *name;
  hb::pc::KeyDescription key;
  hb::pc::KeyAction expected;
};

// Holds no state: the cases are independent and their order doesn't matter.
class PcKeyMapping : public ::testing::TestWithParam<MapCase> {};

// The mapping is called without its second argument, so these cases also pin its default: F11 and
// Alt+Enter come out as fullScreen, as they do when FullScreenKeys::host is passed.
TEST_P(PcKeyMapping, GivesThePcsCodes) {
  EXPECT_EQ(hb::pc::mapPcKey(GetParam().key), GetParam().expected);
}

// Makes a place from its number, for keys the tables give by position. The numbers follow the USB
// HID keyboard usages, where the letters run from 4 for A to 29 for Z, so place(20) is the key a
// US keyboard marks Q.
constexpr hb::pc::KeyPlace place(int usage) {
  return static_cast<hb::pc::KeyPlace>(usage);
}

// The cases fix which input wins. A plain typed character goes by its text, through code page 437:
// é gives 0x82, and the euro sign, which has no code there, gives nothing. Keypad 2 is the down
// arrow even with Num Lock on and '2' as its text, while keypad 1 then gives '1'. Control with a
// letter gives its position in the alphabet, and falls back on the place when there is no text:
// place 29 is 29 - 4 + 1 = 26. Control+C and Control+S are exceptions, giving break and pause
// instead of 3 and 19.
INSTANTIATE_TEST_SUITE_P(
    Keys, PcKeyMapping,
    ::testing::Values(
        MapCase{"Down", {hb::pc::KeyPlace::down, 0, none()}, scanKey(80)},
        MapCase{"Keypad2NumLockOff",
                {hb::pc::KeyPlace::keypad2, 0, none()},
                scanKey(80)},
        MapCase{"Keypad2NumLockOn",
                {hb::pc::KeyPlace::keypad2, U'2', numLock()},
                scanKey(80)},
        MapCase{"Keypad1NumLockOn",
                {hb::pc::KeyPlace::keypad1, U'1', numLock()},
                key('1')},
        MapCase{"Keypad8NumLockOff", {place(96), 0, none()}, scanKey(72)},
        MapCase{"Keypad8NumLockOnShifted",
                {place(96), 0, {true, false, false, true}},
                scanKey(72)},
        MapCase{"Keypad5NumLockOff", {place(93), 0, none()}, {}},
        MapCase{"KeypadPointNumLockOff",
                {hb::pc::KeyPlace::keypadPoint, 0, none()},
                scanKey(83)},
        MapCase{
            "KeypadEnter", {hb::pc::KeyPlace::keypadEnter, 0, none()}, key(13)},
        MapCase{"Up", {hb::pc::KeyPlace::up, 0, none()}, scanKey(72)},
        MapCase{"ShiftedDownIsStillDown",
                {hb::pc::KeyPlace::down, 0, shift()},
                scanKey(80)},
        MapCase{"LetterByText", {place(4), U'n', none()}, key('n')},
        MapCase{"CapitalByText", {place(17), U'N', shift()}, key('N')},
        // The key that types "a" on a French layout sits where a US
        // keyboard has its "q".
        MapCase{"AzertyA", {place(20), U'a', none()}, key('a')},
        MapCase{"TypedAccent", {place(31), U'é', none()}, key(0x82)},
        MapCase{"SymbolByText", {place(30), U'!', shift()}, key('!')},
        MapCase{"NoCodeForEuro", {place(8), U'€', none()}, {}},
        MapCase{"Space", {hb::pc::KeyPlace::space, U' ', none()}, key(' ')},
        MapCase{"Enter", {hb::pc::KeyPlace::enter, 0, none()}, key(13)},
        MapCase{"Escape", {hb::pc::KeyPlace::escape, 0, none()}, key(27)},
        MapCase{"Backspace", {hb::pc::KeyPlace::backspace, 0, none()}, key(8)},
        MapCase{"Tab", {hb::pc::KeyPlace::tab, 0, none()}, key(9)},
        MapCase{"ShiftTab", {hb::pc::KeyPlace::tab, 0, shift()}, scanKey(15)},
        MapCase{"F1", {hb::pc::KeyPlace::f1, 0, none()}, scanKey(59)},
        MapCase{"F10", {hb::pc::KeyPlace::f10, 0, none()}, scanKey(68)},
        MapCase{"F12", {hb::pc::KeyPlace::f12, 0, none()}, scanKey(134)},
        MapCase{"ControlC", {place(6), U'c', control()}, {Kind::breakKey}},
        // Ctrl+C by the letter the layout puts on the key.
        MapCase{
            "ControlCByLayout", {place(13), U'c', control()}, {Kind::breakKey}},
        MapCase{"ControlPauseIsBreak",
                {hb::pc::KeyPlace::pause, 0, control()},
                {Kind::breakKey}},
        MapCase{"ControlA", {place(4), U'a', control()}, key(1)},
        MapCase{"ControlZWithoutText", {place(29), 0, control()}, key(26)},
        MapCase{"Pause", {hb::pc::KeyPlace::pause, 0, none()}, {Kind::pause}},
        MapCase{"ControlSPauses", {place(22), U's', control()}, {Kind::pause}},
        MapCase{"AltX", {place(27), U'x', alt()}, scanKey(45)},
        MapCase{"Alt1", {hb::pc::KeyPlace::digit1, U'1', alt()}, scanKey(120)},
        MapCase{"F11", {hb::pc::KeyPlace::f11, 0, none()}, {Kind::fullScreen}},
        MapCase{"AltEnter",
                {hb::pc::KeyPlace::enter, 0, alt()},
                {Kind::fullScreen}},
        MapCase{"ShiftAlone", {hb::pc::KeyPlace::leftShift, 0, shift()}, {}}),
    [](const auto &p) { return std::string(p.param.name); });

// Where the host has no full screen of its own (a terminal), its keys are
// the PC's; every other key means the same as in a window.
TEST(KeyMapping, WithoutAFullScreenItsKeysAreThePcs) {
  using hb::pc::FullScreenKeys;
  // Here the expected action is the one for FullScreenKeys::pc. Alt+Enter then gives 13, the same
  // as Enter without Alt.
  const MapCase cases[] = {
      {"F11", {hb::pc::KeyPlace::f11, 0, none()}, scanKey(133)},
      {"AltEnter", {hb::pc::KeyPlace::enter, 0, alt()}, key(13)},
      {"AltKeypadEnter", {hb::pc::KeyPlace::keypadEnter, 0, alt()}, key(13)},
  };
  // Each key is tried under both settings, so a case shows that the setting alone makes the
  // difference.
  for (const MapCase &c : cases) {
    EXPECT_EQ(hb::pc::mapPcKey(c.key, FullScreenKeys::pc), c.expected)
        << c.name;
    EXPECT_EQ(hb::pc::mapPcKey(c.key, FullScreenKeys::host),
              hb::pc::KeyAction{Kind::fullScreen})
        << c.name;
  }
  // Alt is left out of the modifiers and F11 out of the places, because Alt+Enter and F11 are
  // where the two settings are meant to differ. With either of them in the sweep the equality
  // below would fail.
  for (int usage = 0; usage < 256; ++usage)
    for (const hb::pc::KeyModifiers m : {none(), shift(), control(), numLock()})
      if (usage != static_cast<int>(hb::pc::KeyPlace::f11)) {
        // The text is 0 throughout, so the comparison rests on place and modifiers alone.
        const hb::pc::KeyDescription k{place(usage), 0, m};
        EXPECT_EQ(hb::pc::mapPcKey(k, FullScreenKeys::pc),
                  hb::pc::mapPcKey(k, FullScreenKeys::host))
            << "place " << usage;
      }
}

// Every key press the mapping gives, whatever the place, text and
// modifiers, is one of the PC's (the terminal's fuzzer holds its decoder to
// the same); a scan code no key has is not.
TEST(KeyMapping, GivesOnlyThePcsKeys) {
  using hb::pc::FullScreenKeys;
  // Counts the presses checked, so that the test can't pass by checking nothing.
  int keys = 0;
  // The texts cover a key that types nothing, a letter, a digit, a character outside ASCII that
  // the code page has, and one it lacks.
  for (int usage = 0; usage < 256; ++usage)
    for (const char32_t text : {U'\0', U'a', U'7', U'é', U'€'})
      for (const hb::pc::KeyModifiers m :
           {none(), shift(), control(), alt(), numLock()})
        for (const FullScreenKeys f :
             {FullScreenKeys::host, FullScreenKeys::pc})
          if (const auto a = hb::pc::mapPcKey({place(usage), text, m}, f);
              a.kind == Kind::key) {
            // Reached only for real key presses; break, pause, full screen and no action carry no
            // press to check.
            ++keys;
            EXPECT_TRUE(hb::pc::isPcKey(a.key))
                << "place " << usage << " code " << int(a.key.code) << " scan "
                << int(a.key.scan);
          }
  // The sweep makes 256 * 5 * 5 * 2 = 12800 calls. The bound is a floor, not the exact count, so
  // adding or dropping a few keys doesn't break it.
  EXPECT_GT(keys, 1000);
  // Presses that must be refused: an empty one, scan codes no key gives, among them 135, one past
  // F12's 134, and a press with both halves filled, although 'a' with scan 0 is valid.
  for (const KeyPress k : {KeyPress{0, 0}, KeyPress{0, 1}, KeyPress{0, 84},
                           KeyPress{0, 135}, KeyPress{'a', 30}})
    EXPECT_FALSE(hb::pc::isPcKey(k))
        << "code " << int(k.code) << " scan " << int(k.scan);
}

// The match is exact and case-sensitive. A bare prefix ("F", "Key"), a wrong case ("Keya"), a
// number beyond those known ("F13") and an empty string all give unknown, not a neighbouring
// place.
TEST(KeyPlaceFromCode, NamesOfTheBrowsersKeyboardEventCode) {
  struct Name {
    const char *code;
    hb::pc::KeyPlace place;
  };
  for (const Name n :
       {Name{"KeyA", hb::pc::KeyPlace::a}, Name{"KeyZ", hb::pc::KeyPlace::z},
        Name{"Digit1", hb::pc::KeyPlace::digit1},
        Name{"Digit0", hb::pc::KeyPlace::digit0},
        Name{"Numpad2", hb::pc::KeyPlace::keypad2},
        Name{"Numpad0", hb::pc::KeyPlace::keypad0},
        Name{"NumpadDecimal", hb::pc::KeyPlace::keypadPoint},
        Name{"ArrowDown", hb::pc::KeyPlace::down},
        Name{"Enter", hb::pc::KeyPlace::enter},
        Name{"F1", hb::pc::KeyPlace::f1}, Name{"F11", hb::pc::KeyPlace::f11},
        Name{"F12", hb::pc::KeyPlace::f12},
        Name{"Pause", hb::pc::KeyPlace::pause},
        Name{"F13", hb::pc::KeyPlace::unknown},
        Name{"F", hb::pc::KeyPlace::unknown},
        Name{"Key", hb::pc::KeyPlace::unknown},
        Name{"Keya", hb::pc::KeyPlace::unknown},
        Name{"", hb::pc::KeyPlace::unknown}})
    EXPECT_EQ(hb::pc::keyPlaceFromCode(n.code), n.place) << n.code;
  // Through the mapping: the browser's down arrow and keypad 2.
  EXPECT_EQ(
      hb::pc::mapPcKey({hb::pc::keyPlaceFromCode("Numpad2"), U'2', numLock()}),
      scanKey(80));
}

} // namespace

// A browser's key-down: what the page hands the console, and whether the
// key stays the browser's (a command of its own) or the page keeps it.
struct BrowserCase {
  const char *name;
  const char *code; // KeyboardEvent.code
  char32_t text;    // the one character KeyboardEvent.key types, or 0
  hb::pc::KeyModifiers modifiers;
  bool composing;
  hb::pc::KeyAction expected; // none: the browser's
};

// A fixture of its own, since the parameter type differs; it also keeps these tests apart from the
// other suite instantiated under the prefix Keys.
class BrowserKeys : public ::testing::TestWithParam<BrowserCase> {};

// The place is looked up from the code string first, as a browser event has no place number, so a
// case covers both the lookup and the mapping.
TEST_P(BrowserKeys, AreThePcsKeysButForTheBrowsersOwnCommands) {
  const BrowserCase &c = GetParam();
  EXPECT_EQ(
      hb::pc::mapBrowserKey(
          {hb::pc::keyPlaceFromCode(c.code), c.text, c.modifiers}, c.composing),
      c.expected);
}

hb::pc::KeyModifiers meta() { return {.meta = true}; }
hb::pc::KeyModifiers controlShift() { return {.shift = true, .control = true}; }
// Equal to the action for a key that means nothing, so the result doesn't tell an unknown key from
// one left to the browser: either way the page doesn't take it.
constexpr hb::pc::KeyAction kBrowsers{};

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeys,
    ::testing::Values(
        BrowserCase{"Down", "ArrowDown", 0, none(), false, scanKey(80)},
        BrowserCase{"Space", "Space", U' ', none(), false, key(' ')},
        BrowserCase{"Keypad2", "Numpad2", U'2', numLock(), false, scanKey(80)},
        BrowserCase{"Letter", "KeyN", U'n', none(), false, key('n')},
        BrowserCase{"AltLetter", "KeyX", U'x', alt(), false, scanKey(45)},
        BrowserCase{"CtrlC", "KeyC", U'c', control(), false, {Kind::breakKey}},
        BrowserCase{
            "CtrlBreak", "Pause", 0, control(), false, {Kind::breakKey}},
        BrowserCase{"CtrlS", "KeyS", U's', control(), false, {Kind::pause}},
        BrowserCase{"Pause", "Pause", 0, none(), false, {Kind::pause}},
        BrowserCase{"F1", "F1", 0, none(), false, scanKey(59)},
        BrowserCase{"F11", "F11", 0, none(), false, {Kind::fullScreen}},
        BrowserCase{"AltEnter", "Enter", 0, alt(), false, {Kind::fullScreen}},
        BrowserCase{"CtrlR", "KeyR", U'r', control(), false, kBrowsers},
        BrowserCase{"CtrlShiftI", "KeyI", U'I', controlShift(), false,
                    kBrowsers},
        BrowserCase{"CtrlDown", "ArrowDown", 0, control(), false, kBrowsers},
        BrowserCase{"MetaC", "KeyC", U'c', meta(), false, kBrowsers},
        BrowserCase{"F5", "F5", 0, none(), false, kBrowsers},
        BrowserCase{"F12", "F12", 0, none(), false, kBrowsers},
        BrowserCase{"Composing", "KeyA", U'a', none(), true, kBrowsers},
        BrowserCase{"Unknown", "LaunchMail", 0, none(), false, kBrowsers}),
    [](const ::testing::TestParamInfo<BrowserCase> &c) {
      return std::string(c.param.name);
    });

namespace {

// A gamepad's button is the keyboard's key for the same purpose: the
// console cannot tell them apart.
TEST(PadButtons, GiveTheKeyboardsCodesForTheSamePurpose) {
  // The expected actions are taken from the keyboard mapping, not written as numbers, so the test
  // holds the pad to whatever the keyboard gives and needs no change if a code does.
  const hb::pc::KeyAction downKey =
      hb::pc::mapPcKey({hb::pc::KeyPlace::down, 0, none()});
  const hb::pc::KeyAction yKey = hb::pc::mapPcKey({place(28), U'y', none()});
  const hb::pc::KeyAction nKey = hb::pc::mapPcKey({place(17), U'n', none()});
  const hb::pc::KeyAction enterKey =
      hb::pc::mapPcKey({hb::pc::KeyPlace::enter, 0, none()});
  const hb::pc::KeyAction pauseKey =
      hb::pc::mapPcKey({hb::pc::KeyPlace::pause, 0, none()});
  // Two expectations for a button, because its meaning can depend on whether the console is asking
  // a question: south is the down arrow in play but "y" at a question, and east gives "n" there
  // and nothing otherwise.
  const struct {
    hb::pc::PadButton button;
    hb::pc::KeyAction elsewhere, atAQuestion;
  } cases[] = {
      {hb::pc::PadButton::south, downKey, yKey},
      {hb::pc::PadButton::dpadDown, downKey, downKey},
      {hb::pc::PadButton::east, {}, nKey},
      {hb::pc::PadButton::start, enterKey, enterKey},
      {hb::pc::PadButton::back, pauseKey, pauseKey},
      {hb::pc::PadButton::west, {}, {}},
      {hb::pc::PadButton::north, {}, {}},
      {hb::pc::PadButton::guide, {}, {}},
      {hb::pc::PadButton::dpadUp, {}, {}},
      {hb::pc::PadButton::leftShoulder, {}, {}},
  };
  for (const auto &c : cases) {
    // The button as a number, to name the failing row in the message.
    const int n = static_cast<int>(c.button);
    // The second argument says whether a question is waiting; both values are tried for each
    // button, so one whose meaning should not change is held to that too.
    EXPECT_EQ(hb::pc::mapPadButton(c.button, false), c.elsewhere)
        << "button " << n;
    EXPECT_EQ(hb::pc::mapPadButton(c.button, true), c.atAQuestion)
        << "button " << n;
  }
}

} // namespace
