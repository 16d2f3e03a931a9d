// The small interfaces the console model drives. The model (console/) owns
// every cell, key and tone; a platform only shows, hears, tells the time and
// delivers input. Data flows one way: game -> Console -> platform.
#pragma once

#include "pc/keyboard/key_press.hpp"
#include "pc/speaker/tone.hpp"
#include "pc/text_mode/cells.hpp"
#include "pc/timer/time.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::platform {

// The PC's own data, which every interface here is written in. Console
// time: nanoseconds since the console was opened; real hosts count it on a
// steady clock, the headless host advances it only when the program waits.
using pc::Cell;
using pc::Cells;
using pc::Cursor;
using pc::Duration;
using pc::kColumns;
using pc::kDownArrow;
using pc::KeyPress;
using pc::kPauseMark;
using pc::kPauseMarkAttribute;
using pc::kPauseMarkFirst;
using pc::kPauseMarkWidth;
using pc::kRows;
using pc::pauseMarkCell;
using pc::Time;
using pc::ToneSegment;
using pc::WallTime;

struct InputEvent {
  enum class Kind {
    key,       // a key press (each automatic repeat is a new one)
    breakKey,  // the terminal's break key (Ctrl-C)
    suspend,   // the user asked to suspend (Ctrl-Z)
    pauseKey,  // the PC's Pause key (in a terminal also Ctrl-S)
    closed,    // the terminal went away (hangup, end of input)
    terminate, // the process was asked to end (SIGTERM, SIGQUIT); see signal
    resized,   // the display's size changed
  };
  Kind kind = Kind::key;
  KeyPress key{};
  int signal = 0;
};

// Clock and input together, because every wait lasts "until the deadline or
// the next input".
class Host {
public:
  virtual ~Host() = default;
  virtual Time now() = 0;
  virtual WallTime wallClock() = 0;
  // Append every input event that is available now; never blocks.
  virtual void pollInput(std::vector<InputEvent> &events) = 0;
  // Sleep until the deadline or until input may be available, whichever
  // comes first. May return early; the caller polls and loops.
  virtual void waitForInput(Time deadline) = 0;
  // Stop the process for job control and return once it is resumed.
  virtual void suspendProcess() {}
  // The console has come to its n-th input point (counted from 1): a
  // readKey, a tone or a wait. Whatever pollInput hands over until the next
  // one is taken there, so the point places an event in the program's run
  // whatever the clock says: a recorder notes it, a replay hands the event
  // back at the same point.
  virtual void inputPoint(std::uint64_t n) { (void)n; }
};

// The platform cannot show the game at all (no terminal, no window): the
// program says why in one line and ends.
struct PlatformError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a display shows: the cells, the cursor, and the colour of the
// screen's surround (the border), 0 to 15.
struct Frame {
  const Cells &cells;
  Cursor cursor;
  std::uint8_t border = 0;
};

class Display {
public:
  virtual ~Display() = default;
  // Show the whole screen. A backend draws only what changed since the last
  // call; one without a surround or a visible cursor ignores them.
  virtual void present(const Frame &frame) = 0;
  // False while the display cannot show the 80 x 25 screen (a terminal too
  // small); the program holds until it can.
  virtual bool usable() { return true; }
  // Shortest time between two presents.
  virtual Duration frameInterval() { return std::chrono::milliseconds(16); }
  // The display's size may have changed: re-check it and redraw everything
  // at the next present.
  virtual void resized() {}
  // What the player is told when the display goes away (an input event of
  // kind closed).
  virtual std::string closedMessage() const {
    return "HULL BREAKER: the terminal was closed";
  }
  // Give the terminal back for a while (job control), and take it again.
  virtual void suspend() {}
  virtual void resume() {}
  // While the program is paused the display shows kPauseMark over the
  // middle of the bottom row, drawn by itself over whatever it shows: the
  // mark is in no cell. It stays over every present until taken away; then
  // the cells under it show again. Shown or taken away at once.
  virtual void showPauseMark(bool shown) { (void)shown; }
  // The program waits for the answer to a yes-or-no question (asked), or
  // no longer (not asked). A display with controls of its own (a pad's
  // buttons, the page's answer buttons) makes them the answers meanwhile;
  // the screen is never read for it. Told at once, and only of a change.
  virtual void questionAsked(bool asked) { (void)asked; }
  // The game played is a challenge's: the display shows its code beside
  // the picture (the window's title, the terminal's status line, the
  // page's bar), where the game's own screen is not touched.
  virtual void showChallenge(const std::string &code) { (void)code; }
  // When the picture next changes by itself (the blinking), in the host's
  // time; none when it stands still. Every wait ends by then, and the
  // console asks the display to animate. A display without animation
  // keeps the defaults.
  virtual std::optional<Time> nextAnimation() { return std::nullopt; }
  // Bring the picture up to the host's time `now` (the blink phase).
  virtual void animate(Time now) { (void)now; }
};

// One platform opened for a run: the host the console reads time and input
// from, the display it shows the screen on, and giving the device back to
// the user once the run is over (before anything is said on standard error).
class PlatformSession {
public:
  virtual ~PlatformSession() = default;
  virtual Host &host() = 0;
  virtual Display &display() = 0;
  // Safe to call more than once; the destructor gives the device back too.
  virtual void restore() {}
};

class Audio {
public:
  virtual ~Audio() = default;
  // Append a tone to the timeline. Its start is never before the end of the
  // tone before it; a tone that starts where the last ended follows with no
  // gap. Such a tone is handed over while the one before still sounds, so
  // its start may lie ahead.
  virtual void play(const ToneSegment &tone) = 0;
  // Silence from `at` on: whatever the timeline holds after it is dropped.
  virtual void silence(Time at) = 0;
  virtual void suspend() {}
  virtual void resume() {}
};

} // namespace hb::platform
