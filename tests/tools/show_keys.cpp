// What each platform makes of a key pressed, for a report about a keyboard:
//
//   show_keys --terminal   keys typed in this terminal: the bytes it sends
//                          and what the terminal's decoder makes of them
//                          (Ctrl-C twice ends)
//   show_keys --window     keys pressed in a small window: SDL's key event
//                          and what the window makes of it (close it to end)
//   show_keys --browser CODE [KEY] [shift] [ctrl] [alt] [meta] [numlock]
//                              [composing]
//                          what the web page makes of a key-down with that
//                          KeyboardEvent.code and .key (a browser's key event
//                          viewer shows both)
#include "pc/cp437.hpp"
#include "platform/key_events.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/terminfo_check.hpp"
#include "platform/window/window_input.hpp"

#include <SDL.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace hb::platform;

// Code 0 marks a key that types nothing, so it is named by its scan code; any other key is named
// by its character code.
std::string describe(KeyPress key) {
  char text[64];
  if (key.code == 0) {
    std::snprintf(text, sizeof text, "a key without a character, scan %u",
                  key.scan);
  } else if (key.code >= 32 && key.code < 127) {
    std::snprintf(text, sizeof text, "the character '%c' (%u)", key.code,
                  key.code);
  } else {
    // Codes below 32 and from 127 up go out as numbers only: printed raw, a 13 would move the
    // cursor, and a lone byte from 128 up is not valid UTF-8.
    std::snprintf(text, sizeof text, "the character code %u", key.code);
  }
  return text;
}

// Only a key event carries details, which go to the KeyPress overload. The switch has no default,
// so a compiler can warn when a new kind lacks a case.
std::string describe(const InputEvent &event) {
  switch (event.kind) {
  case InputEvent::Kind::key:
    return describe(event.key);
  case InputEvent::Kind::breakKey:
    return "the break key";
  case InputEvent::Kind::pauseKey:
    return "the pause key";
  case InputEvent::Kind::suspend:
    return "suspend (job control)";
  case InputEvent::Kind::closed:
    return "closed";
  case InputEvent::Kind::terminate:
    return "asked to end";
  case InputEvent::Kind::resized:
    return "resized";
  }
  return "?";
}

// Full screen is tested first because it is named by its kind, without asking inputEventFor. An
// action that yields no event gives the caller's `otherwise` text.
std::string describe(const hb::pc::KeyAction &action, const char *otherwise) {
  if (action.kind == hb::pc::KeyAction::Kind::fullScreen)
    return "full screen (the platform's own)";
  if (const auto event = inputEventFor(action))
    return describe(*event);
  return otherwise;
}

// -- The browser -------------------------------------------------------------

int browser(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: show_keys --browser CODE [KEY] [shift] "
                         "[ctrl] [alt] [meta] [numlock] [composing]\n");
    return 2;
  }
  hb::pc::KeyDescription key;
  key.place = hb::pc::keyPlaceFromCode(argv[2]);
  bool composing = false;
  // Modifier words are matched before the key's text, which is accepted only as the first word
  // after CODE. So `KeyA a shift` sets text and Shift, `KeyA shift` sets Shift alone, and `KeyA
  // shift a` ends as an unknown word.
  for (int i = 3; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "shift")
      key.modifiers.shift = true;
    else if (word == "ctrl")
      key.modifiers.control = true;
    else if (word == "alt")
      key.modifiers.alt = true;
    else if (word == "meta")
      key.modifiers.meta = true;
    else if (word == "numlock")
      key.modifiers.numLock = true;
    else if (word == "composing")
      composing = true;
    else if (i == 3) {
      // The key's text: one character, as KeyboardEvent.key gives it.
      std::u32string text;
      // Bytes that are not valid UTF-8 leave the text empty, which counts as no character below.
      try {
        text = hb::cp437::decodeUtf8(word);
      } catch (const std::invalid_argument &) {
      }
      // Code points are counted, not bytes: "é" is two bytes but one character, U+00E9. A named
      // key such as "Enter" decodes to five characters and so gives 0.
      key.text = text.size() == 1 ? text[0] : 0;
    } else {
      std::fprintf(stderr, "show_keys: unknown word '%s'\n", argv[i]);
      return 2;
    }
  }
  std::printf("code %s, place %d, text U+%04X: %s\n", argv[2],
              static_cast<int>(key.place), static_cast<unsigned>(key.text),
              describe(hb::pc::mapBrowserKey(key, composing),
                       "nothing: the browser's own")
                  .c_str());
  return 0;
}

// -- The terminal ------------------------------------------------------------

int terminal() {
  // The settings as found, put back at the end. Reading them also shows whether standard input is
  // a terminal at all.
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::fprintf(stderr, "show_keys: standard input is not a terminal\n");
    return 2;
  }
  termios raw = saved;
  // Raw mode delivers each byte at once and without echo, and Ctrl-C arrives as byte 3 instead of
  // raising a signal. It also turns off output processing, which is why the lines printed until
  // the settings are restored end in \r\n.
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // The keypad in application mode, as the game sets it, so that its keys
  // arrive as the game receives them (the keypad's 2 as ESC O r, not "2").
  const char *term = std::getenv("TERM");
  const std::string keypadOn = terminfoStringOf(term, "smkx");
  const std::string keypadOff = terminfoStringOf(term, "rmkx");
  std::fputs(keypadOn.c_str(), stdout);
  std::printf("Press keys; Ctrl-C twice ends.\r\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  // Time since the start. The decoder's deadlines are compared with this clock, so feed and expire
  // must be given it too.
  const auto now = [&] {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() -
                                            start);
  };
  KeyDecoder decoder;
  int breaks = 0;
  while (breaks < 2) {
    std::vector<InputEvent> events;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const auto deadline = decoder.deadline();
    // The cast drops the fraction of a millisecond, so one is added to keep poll from waking
    // before the deadline: 10.4 ms left becomes 10, then 11. Without a deadline, -1 waits until a
    // key comes.
    const int wait =
        deadline ? static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           *deadline - now())
                           .count()) +
                       1
                 : -1;
    // A deadline already past can make the wait negative, which poll would take as endless: 5 ms
    // late gives -4, so 0 is passed instead.
    if (poll(&in, 1, wait < 0 && deadline ? 0 : wait) > 0) {
      std::uint8_t bytes[64];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      // End of input or a read error leaves the loop, not the function, so the terminal is still
      // restored below.
      if (n <= 0)
        break;
      std::printf("bytes");
      for (ssize_t i = 0; i < n; ++i)
        std::printf(" %02x", bytes[i]);
      std::printf("\r\n");
      decoder.feed(bytes, static_cast<std::size_t>(n), now(), events);
    } else {
      // Nothing was read: the decoder gets the time, so that it can settle what it was holding
      // until its deadline.
      decoder.expire(now(), events);
    }
    for (const InputEvent &event : events) {
      std::printf("  -> %s\r\n", describe(event).c_str());
      // Only breaks in a row count: Ctrl-C, a, Ctrl-C leaves the count at 1, and the loop goes on.
      breaks = event.kind == InputEvent::Kind::breakKey ? breaks + 1 : 0;
    }
    std::fflush(stdout);
  }
  // However the loop ended, the keypad mode and the saved settings are put back here; otherwise
  // the shell would be left in raw mode, without echo.
  std::fputs(keypadOff.c_str(), stdout);
  std::fflush(stdout);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}

// -- The window --------------------------------------------------------------

int window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "show_keys: no window: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window *shown =
      SDL_CreateWindow("show_keys: press keys here", SDL_WINDOWPOS_CENTERED,
                       SDL_WINDOWPOS_CENTERED, 480, 120, 0);
  if (shown == nullptr) {
    std::fprintf(stderr, "show_keys: no window: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  // SDL sends SDL_TEXTINPUT events only while text input is on.
  SDL_StartTextInput();
  std::printf("Press keys in the window; close it to end.\n");
  bool open = true;
  while (open) {
    // One slot for SDL_WaitEvent to fill; it blocks until an event comes and returns 0 on an
    // error, which ends the loop.
    std::vector<SDL_Event> batch(1);
    if (SDL_WaitEvent(&batch[0]) == 0)
      break;
    // The text a key types follows its key-down: take what is queued.
    SDL_Delay(10);
    for (SDL_Event event; SDL_PollEvent(&event) != 0;)
      batch.push_back(event);
    // The raw events of the whole batch are printed first, and what the window makes of them
    // follows. A quit only clears `open`, so its batch is still finished.
    for (const SDL_Event &event : batch) {
      if (event.type == SDL_QUIT)
        open = false;
      if (event.type == SDL_KEYDOWN) {
        const SDL_Keysym &k = event.key.keysym;
        // The modifiers are SDL's bit mask in hexadecimal: left Shift alone shows as 0001.
        std::printf("key down: scancode %d (%s), key %s, modifiers %04x%s\n",
                    k.scancode, SDL_GetScancodeName(k.scancode),
                    SDL_GetKeyName(k.sym), k.mod,
                    event.key.repeat ? ", a repeat" : "");
      }
      if (event.type == SDL_TEXTINPUT)
        std::printf("text: %s\n", event.text.text);
    }
    std::vector<InputEvent> out;
    WindowRequests requests;
    // The batch is translated in one call, so that a key-down and the text it typed are seen
    // together.
    translateEvents(batch, out, requests);
    for (const InputEvent &event : out)
      if (event.kind != InputEvent::Kind::closed)
        std::printf("  -> %s\n", describe(event).c_str());
    // The full-screen request comes back apart from the events; here it is reported and not
    // carried out.
    if (requests.toggleFullScreen)
      std::printf("  -> full screen (the window's own)\n");
    // Output to a pipe or file is held in a buffer, so it is flushed after each batch to appear as
    // the keys are pressed.
    std::fflush(stdout);
  }
  SDL_DestroyWindow(shown);
  SDL_Quit();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  // Without an argument the mode is empty, matches none of the three, and falls through to the
  // usage text and status 2.
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--browser")
    return browser(argc, argv);
  if (mode == "--terminal")
    return terminal();
  if (mode == "--window")
    return window();
  std::fprintf(stderr,
               "usage: show_keys --terminal | --window | --browser CODE [KEY] "
               "[shift] [ctrl] [alt] [meta] [numlock] [composing]\n");
  return 2;
}
