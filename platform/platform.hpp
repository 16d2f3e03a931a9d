// The small interfaces the console model drives. The model (console/) owns
// every cell, key and tone; a platform only shows, hears, tells the time and
// delivers input. Data flows one way: game -> Console -> platform.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::platform {

// Console time: nanoseconds since the console was opened. Real hosts count
// it on a steady clock; the headless host advances it only when the program
// waits.
using Duration = std::chrono::nanoseconds;
using Time = std::chrono::nanoseconds;

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One screen cell: a code page 437 character and a PC attribute byte
// (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell &, const Cell &) = default;
};

// Row-major, row 1 column 1 first.
using Cells = std::array<Cell, kRows * kColumns>;

// The text cursor: the cell the next character goes to (1-based), and
// whether it shows.
struct Cursor {
  int row = 1;
  int column = 1;
  bool visible = false;
  friend bool operator==(const Cursor &, const Cursor &) = default;
};

// A key as the PC keyboard services give it: an ordinary key is its
// character code; a key without one is code 0 and its scan code.
struct KeyPress {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyPress &, const KeyPress &) = default;
};

inline constexpr KeyPress kDownArrow{0, 80};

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

// Time of day as the clock reads it.
struct WallTime {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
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

// The mark a paused display shows, in black on light grey (attribute 70
// hex), centred on the bottom row.
inline constexpr char kPauseMark[] = " PAUSED ";
inline constexpr std::uint8_t kPauseMarkAttribute = 0x70;
inline constexpr int kPauseMarkWidth = sizeof kPauseMark - 1;
// The index in Cells of the mark's first cell.
inline constexpr int kPauseMarkFirst =
    (kRows - 1) * kColumns + (kColumns - kPauseMarkWidth) / 2;
// The mark's cell k, 0 to kPauseMarkWidth - 1.
constexpr Cell pauseMarkCell(int k) {
  return Cell{static_cast<std::uint8_t>(kPauseMark[k]), kPauseMarkAttribute};
}

// One tone of the speaker's timeline: a square wave of frequencyHz from start
// to end, in console time.
struct ToneSegment {
  Time start{};
  Time end{};
  double frequencyHz = 0;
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
