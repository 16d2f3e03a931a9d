// The window platform on SDL's offscreen video driver, no display needed:
// SDL key events reach the console as the PC's codes, and the picture the
// window presents is the renderer's image of the console's cells.
#include "console/console.hpp"
#include "pc/cp437.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/headless/headless.hpp"
#include "platform/window/window_session.hpp"
#include "screens/top_level.hpp"
#include "tests/support/pad_charge.hpp"
#include "tests/support/virtual_pad.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hb;
using hb::testing::VirtualPad;
using namespace std::chrono_literals;

struct OffscreenWindow {
  explicit OffscreenWindow(bool squarePixels = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Offscreen OpenGL draws into a buffer that keeps its first size.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    try {
      session = std::make_unique<platform::WindowSession>(
          platform::WindowOptions{squarePixels, "\xCD\xCF\xCD\xF7\xF7", 0x1E});
    } catch (const platform::WindowError &error) {
      skipped = error.what();
      return;
    }
    console =
        std::make_unique<Console>(session->host(), session->display(), audio);
    console->openConsole();
  }

  void key(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
           const char *text = nullptr, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
    if (text != nullptr) {
      SDL_Event typed{};
      typed.type = SDL_TEXTINPUT;
      std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
      SDL_PushEvent(&typed);
    }
    SDL_Event up = event;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
  }

  // What readKey gives, taken after a short wait for the events to come.
  std::string readKey() {
    console->pauseFor(5ms);
    return console->readKey();
  }

  std::unique_ptr<platform::WindowSession> session;
  platform::RecordingAudio audio;
  std::unique_ptr<Console> console;
  std::string skipped;
};

#define REQUIRE_WINDOW(w)                                                      \
  if (!(w).skipped.empty())                                                    \
  GTEST_SKIP() << (w).skipped

const std::string kDown{'\0', '\x50'};

TEST(WindowKeys, ReachTheConsoleAsPcCodes) {
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  w.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(w.readKey(), kDown);
  // The keypad's 2 is the down arrow with Num Lock on, its text dropped,
  // and with Num Lock off.
  w.key(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, "2");
  EXPECT_EQ(w.readKey(), kDown);
  w.key(SDL_SCANCODE_KP_2, SDLK_KP_2);
  EXPECT_EQ(w.readKey(), kDown);
  // Num Lock on, keypad 8 types its digit; off, it is the up arrow.
  w.key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8");
  EXPECT_EQ(w.readKey(), "8");
  w.key(SDL_SCANCODE_KP_8, SDLK_KP_8);
  EXPECT_EQ(w.readKey(), std::string({'\0', '\x48'}));
  // A French keyboard: the key where a US one has "q" types "a".
  w.key(SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, "a");
  EXPECT_EQ(w.readKey(), "a");
  w.key(SDL_SCANCODE_N, SDLK_n, KMOD_LSHIFT, "N");
  EXPECT_EQ(w.readKey(), "N");
  // A typed accent, in code page 437.
  w.key(SDL_SCANCODE_2, SDLK_2, KMOD_NONE, "\xC3\xA9");
  EXPECT_EQ(w.readKey(), "\x82");
  EXPECT_EQ(w.console->readKey(), "") << "nothing more queued";
}

TEST(WindowKeys, EachRepeatIsANewPress) {
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  w.key(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y");
  w.key(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y", true);
  w.key(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y", true);
  w.console->pauseFor(5ms);
  EXPECT_EQ(w.console->queuedKeys(), 3u);
  // The trap takes the down arrow's repeats as presses too.
  int served = 0;
  w.console->setDownArrowHandler([&] { ++served; });
  w.console->downArrowTrapOn();
  w.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  w.console->pauseFor(5ms);
  w.console->serviceTrap();
  w.key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, nullptr, true);
  w.console->pauseFor(5ms);
  w.console->serviceTrap();
  EXPECT_EQ(served, 2);
}

// With Shift or Caps Lock as well (the letter is then "C"), and with
// either Ctrl key.
TEST(WindowKeys, ControlCIsTheBreakKey) {
  for (const int mod : std::initializer_list<int>{
           KMOD_LCTRL, KMOD_RCTRL, KMOD_LCTRL | KMOD_LSHIFT,
           KMOD_RCTRL | KMOD_CAPS, KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS}) {
    SCOPED_TRACE(mod);
    OffscreenWindow w;
    REQUIRE_WINDOW(w);
    w.key(SDL_SCANCODE_C, SDLK_c, static_cast<Uint16>(mod));
    EXPECT_EQ(w.readKey(), "\x03");
  }
}

TEST(WindowKeys, PauseHoldsUntilTheNextKeyWhichGoesNowhereElse) {
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  w.key(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  w.key(SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x");
  w.key(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y");
  EXPECT_EQ(w.readKey(), "y") << "the x ended the pause";
  EXPECT_EQ(w.console->readKey(), "");
}

TEST(WindowKeys, ClosingTheWindowEndsTheProgramAsAClosedTerminal) {
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    w.console->pauseFor(5ms);
    FAIL() << "the program went on";
  } catch (const ProgramEnd &end) {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "HULL BREAKER: the window was closed");
  }
}

// A screen with colours, box lines, a blinking cell and the cursor.
void drawSample(Console &c) {
  c.setColor(7, 1, 4);
  c.clearScreen();
  c.moveCursor(3, 10);
  c.setColor(14);
  c.writeText(cp437::fromUtf8("╔══╗ HULL BREAKER ░▒▓█ °∞"));
  c.moveCursor(4, 10);
  c.setColor(6);
  c.writeText(cp437::fromUtf8("═╧═≈≈"));
  c.setAttributeAt(25, 80, 0x9F);
  c.moveCursor(12, 40);
  c.setCursorVisible(true);
}

TEST(WindowPicture, SquarePixelsAreTheRenderersImage) {
  OffscreenWindow w(true);
  REQUIRE_WINDOW(w);
  w.session->resize(720, 400);
  drawSample(*w.console);
  w.console->pauseFor(50ms);
  const auto picture = w.session->readBack();
  ASSERT_EQ(picture.width, pc::kScreenWidth);
  ASSERT_EQ(picture.height, pc::kScreenHeight);
  // The phase of the moment the picture was drawn: either may show.
  bool matched = false;
  for (const bool text : {true, false})
    for (const bool cursor : {true, false}) {
      std::vector<std::uint32_t> expected(pc::kScreenPixels);
      pc::renderScreen(expected, w.console->cells(), {12, 40, true},
                       {text, cursor}, pc::argbPalette());
      matched = matched || expected == picture.pixels;
    }
  EXPECT_TRUE(matched);
}

TEST(WindowPicture, LetterboxedInTheBorderColour) {
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  w.session->resize(1000, 540);
  drawSample(*w.console);
  w.console->pauseFor(50ms);
  const auto picture = w.session->readBack();
  ASSERT_EQ(picture.width, 1000);
  ASSERT_EQ(picture.height, 540);
  const auto at = [&](int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  };
  const std::uint32_t red = pc::argbPalette()[4];
  const std::uint32_t blue = pc::argbPalette()[1];
  // The 4:3 picture, 720 wide, in the middle; red bands of 140 each side.
  for (int y = 0; y < 540; y += 27) {
    EXPECT_EQ(at(0, y), red);
    EXPECT_EQ(at(139, y), red);
    EXPECT_EQ(at(860, y), red);
    EXPECT_EQ(at(999, y), red);
  }
  EXPECT_EQ(at(145, 300), blue) << "the screen's own blank background";
}

// The keys the console has taken, in order, emptied.
std::vector<std::string> keysTaken(Console &console) {
  std::vector<std::string> keys;
  for (std::string key = console.readKey(); !key.empty();
       key = console.readKey())
    keys.push_back(key);
  return keys;
}

// A pad's buttons reach the console as the keyboard's keys for the same
// purpose, and what the south and east buttons are depends on whether the
// program asks yes or no (as it tells the console, whatever the screen
// shows). Plugged in or out mid-game, the game goes on.
TEST(WindowPads, ButtonsArriveAsTheKeyboardsKeysAndPadsComeAndGo) {
  // Without a window manager the window may have no focus, which SDL
  // otherwise takes to mean the pad's presses are for another program.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  Console &c = *w.console;
  auto pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->plugged()) << SDL_GetError();
  c.pauseFor(30ms); // the window takes it
  ASSERT_EQ(SDL_IsGameController(0), SDL_TRUE) << "not mapped as a pad";

  // In play: the south button and the D-pad's down drop a charge.
  pad->press(SDL_CONTROLLER_BUTTON_A, c);
  pad->press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, c);
  pad->press(SDL_CONTROLLER_BUTTON_B, c); // nothing here
  pad->press(SDL_CONTROLLER_BUTTON_START, c);
  EXPECT_EQ(keysTaken(c), (std::vector<std::string>{kDown, kDown, "\r"}));

  // The question's words on the screen alone ask nothing.
  c.moveCursor(1, 20);
  c.writeText("score= 0  high score= 0  PLAY AGAIN [y/n]");
  c.pauseFor(30ms); // shown
  pad->press(SDL_CONTROLLER_BUTTON_A, c);
  pad->press(SDL_CONTROLLER_BUTTON_B, c);
  EXPECT_EQ(keysTaken(c), (std::vector<std::string>{kDown}));

  // At a question: south is y, east n; the D-pad's down stays the arrow.
  c.setQuestionAsked(true);
  pad->press(SDL_CONTROLLER_BUTTON_A, c);
  pad->press(SDL_CONTROLLER_BUTTON_B, c);
  pad->press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, c);
  EXPECT_EQ(keysTaken(c), (std::vector<std::string>{"y", "n", kDown}));

  // Back pauses: the key after it ends the pause and goes nowhere else.
  SDL_JoystickSetVirtualButton(pad->joystick(), SDL_CONTROLLER_BUTTON_BACK,
                               SDL_PRESSED);
  SDL_PumpEvents(); // the press queued before the keys
  w.key(SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x");
  w.key(SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, "q");
  EXPECT_EQ(w.readKey(), "q") << "the x ended the pause";
  EXPECT_EQ(c.readKey(), "");

  // Unplugged: the window lets go of the pad (SDL keeps a pad that is
  // open, plugged or not), and the keyboard goes on as before.
  const SDL_JoystickID first = SDL_JoystickInstanceID(pad->joystick());
  EXPECT_NE(SDL_GameControllerFromInstanceID(first), nullptr);
  pad.reset();
  c.pauseFor(30ms);
  EXPECT_EQ(SDL_GameControllerFromInstanceID(first), nullptr)
      << "the unplugged pad is still open";
  w.key(SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, "q");
  EXPECT_EQ(w.readKey(), "q");

  // Another pad plugged in mid-game works at once.
  pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->plugged()) << SDL_GetError();
  c.pauseFor(30ms);
  pad->press(SDL_CONTROLLER_BUTTON_B, c);
  EXPECT_EQ(keysTaken(c), (std::vector<std::string>{"n"}));

  // Answered: the buttons are play's again.
  c.setQuestionAsked(false);
  pad->press(SDL_CONTROLLER_BUTTON_B, c);
  pad->press(SDL_CONTROLLER_BUTTON_A, c);
  EXPECT_EQ(keysTaken(c), (std::vector<std::string>{kDown}));
}

// The whole program in the window at its default pace: the pad's south
// button, pressed during a wait between two steps, drops a charge that the
// window shows within one step.
TEST(WindowPads, TheSouthButtonDropsAChargeWithinOneStep) {
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  OffscreenWindow w;
  REQUIRE_WINDOW(w);
  VirtualPad pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  const auto figure = hb::testing::padButtonToCharge(
      w.session->host(), w.session->display(), pad,
      [&] { w.key(SDL_SCANCODE_N, SDLK_n, KMOD_NONE, "n"); });
  hb::testing::expectChargeWithinOneStep(figure, "in the window");
}

// Drawn in part, the window shows what it shows drawn whole: only the rows
// that changed are scaled and shown again, and nothing of their edges
// differs. At the 4:3 shape, at sizes that stretch by whole and by broken
// multiples, and with square pixels.
TEST(WindowPicture, RowsDrawnInPartAreTheWholePicture) {
  const struct {
    bool square;
    int width, height;
  } sizes[] = {{false, 720, 540}, {false, 1000, 700}, {false, 1440, 1080},
               {false, 853, 611}, {true, 1440, 800},  {true, 1000, 700}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " +
                 std::to_string(size.height));
    OffscreenWindow w(size.square);
    REQUIRE_WINDOW(w);
    Console &c = *w.console;
    w.session->resize(size.width, size.height);
    c.setColor(7, 1, 4);
    c.clearScreen();
    c.moveCursor(3, 10);
    c.setColor(14);
    c.writeText(cp437::fromUtf8("╔══╗ HULL BREAKER ░▒▓█ °∞"));
    c.pauseFor(40ms);
    // A few rows change, one of them twice, others stay.
    c.moveCursor(7, 2);
    c.setColor(12);
    c.writeText(cp437::fromUtf8("═╧═≈≈"));
    c.pauseFor(40ms);
    c.moveCursor(8, 40);
    c.writeText("x");
    c.setAttributeAt(20, 5, 0x4E);
    c.moveCursor(7, 2);
    c.writeText(cp437::fromUtf8("░▒▓"));
    c.pauseFor(40ms);
    const auto inPart = w.session->readBack();
    // Drawn whole: the window resized away and back.
    w.session->resize(size.width / 2, size.height / 2);
    c.pauseFor(40ms);
    w.session->resize(size.width, size.height);
    c.pauseFor(40ms);
    const auto whole = w.session->readBack();
    ASSERT_EQ(inPart.width, size.width);
    ASSERT_EQ(whole.width, size.width);
    ASSERT_EQ(inPart.height, whole.height);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      differ += inPart.pixels[i] != whole.pixels[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "pixels that differ";
  }
}

} // namespace
