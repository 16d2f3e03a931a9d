// The emulated PC console: the 80 x 25 text screen, cursor, colours and
// key-label line; the time of day, the random source and the integer
// conversion; the keyboard queue, the down-arrow trap and the speaker. The
// game touches the machine only through this class, and this class touches
// it only through the platform interfaces.
#pragma once

#include "console/int16.hpp"
#include "platform/platform.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace hb {

using platform::Cell;
using platform::Cells;
using platform::Duration;
using platform::Time;

// Thrown to end the program: by endProgram (status 0), by an argument error
// or an overflow (status 1), by a break in a tone, or when the terminal goes
// away. The entry point catches it, gives the terminal back and then prints
// `message` (to stderr when status is not 0) and exits with `status`, or
// re-raises `signal` when it is not 0.
struct ProgramEnd {
  int status = 0;
  std::string message;
  int signal = 0;
};

// The argument forms of moveCursor that leave one coordinate alone.
struct Row {
  int value;
};
struct Column {
  int value;
};

// What a wait shows: the screen as it stands, or the frame last staged with
// stageFrame().
enum class Show { latest, staged };

class Console {
public:
  using Location = std::source_location;

  Console(platform::Host &host, platform::Display &display,
          platform::Audio &audio);

  // -- Bringing up and ending -------------------------------------------
  void openConsole();
  [[noreturn]] void endProgram();

  // -- Screen ---------------------------------------------------------------
  void setTextMode80();
  void clearScreen();
  void moveCursor(int row, int column, Location where = Location::current());
  void moveCursor(Row row, Location where = Location::current());
  void moveCursor(Column column, Location where = Location::current());
  void setCursorVisible(bool visible);
  void setColor(int foreground, Location where = Location::current());
  void setColor(int foreground, int background, int border,
                Location where = Location::current());
  void writeText(std::string_view text);
  void writeLine(std::string_view text);
  void writeNumber(Int16 n);
  void writeBlanks(int n);
  int charAt(int row, int column, Location where = Location::current());
  void hideKeyLabels();
  void showKeyLabels();
  void setAttributeAt(int row, int column, int attribute);
  void rotateAttributesLeft(int rowCount);

  // -- Clock and numbers ----------------------------------------------------
  std::string timeOfDay();
  void seedRandom(Int16 n);
  // The whole state at once (its low 24 bits): a challenge's game.
  void setRandomState(std::uint32_t state);
  double randomFraction();
  Int16 roundToInt(double x, Location where = Location::current());

  // -- Keyboard and trap ----------------------------------------------------
  std::string readKey();
  void setDownArrowHandler(std::function<void()> handler);
  void downArrowTrapOn();
  void downArrowTrapOff();
  // A yes-or-no question waits for its answer (asked) or no longer: the
  // display is told, so that its other controls (a pad's buttons, the page's
  // answer buttons) answer it. No input point, no cell: a run's replay is
  // the same with or without it.
  void setQuestionAsked(bool asked);
  // The delivery point of the trap; one flag test when nothing is due.
  //
  // Where it goes: every procedure of the program calls it before each of
  // its steps and before each repetition of each of its loops, and nowhere
  // else, so that a press is served between two steps, never inside one or
  // inside a console operation. It is left out in one place only, where no
  // press may be served: in setUpGame from resetCharges until the charge
  // counters are set (resetCharges and placeSubmarines have no delivery
  // point), so that the free slots and freeCharges agree from the start.
  void serviceTrap() {
    if (trapDue_)
      runTrapHandler();
  }

  // -- Speaker ----------------------------------------------------------------
  // Sounds frequency (Hz) for durationTicks clock ticks (18.2 a second),
  // after the tone before it has ended.
  void tone(int frequency, double durationTicks,
            Location where = Location::current());

  // -- Waiting ------------------------------------------------------------
  // The one waiting primitive: presents the screen (at most once per display
  // frame, always before sleeping), pumps input and sleeps until the
  // deadline. Every wait of the program goes through it.
  void waitUntil(Time deadline, Show show = Show::latest);
  // The same wait, cut short as soon as a key, the break key or a press for
  // the trap is waiting.
  void waitForInputUntil(Time deadline);
  // The wait between two steps of the game. On the PC the step's own
  // actions filled that time, with a delivery point before each; here a
  // press the trap takes meanwhile is served as it comes, and the wait goes
  // on to the deadline, each part of it an input point of its own so that
  // a replay hands every press back where it was served.
  void waitServingTrap(Time deadline, Show show = Show::latest);
  void pauseFor(Duration duration, Show show = Show::latest);
  Time now();
  // Take the screen as it stands as the frame that waits with Show::staged
  // present.
  void stageFrame();

  // -- Read-only views for tests, benchmarks and backends --------------------
  const Cells &cells() const { return cells_; }
  Cell cell(int row, int column) const { return cells_[index(row, column)]; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int currentAttribute() const { return attribute_; }
  bool keyLabelsShown() const { return keyLabelsShown_; }
  bool questionAsked() const { return questionAsked_; }
  std::uint32_t randomState() const { return randomState_; }
  enum class TrapState { off, on, held };
  TrapState trapState() const { return trapState_; }
  bool trapPending() const { return trapPending_; }
  std::size_t queuedKeys() const { return keyQueue_.size(); }
  // Paused by the Pause key, until the next key.
  bool paused() const { return paused_; }
  // End time of the tone timeline (the moment the speaker falls silent).
  Time speakerSilentAt() const { return toneEnd_; }
  // Count of scrolls of rows 1-24 since the console was opened.
  long scrollCount() const { return scrolls_; }
  // Input points reached so far (see platform::Host::inputPoint).
  std::uint64_t inputPoints() const { return inputPoints_; }

  // How long an empty keyboard poll that follows another empty one waits
  // for a key (it returns as soon as one comes), so that poll loops do not
  // spin a core.
  static constexpr Duration kIdlePoll = std::chrono::milliseconds(50);
  // A second break this soon after the first ends the program, even when
  // the first has been taken already.
  static constexpr Duration kBreakRepeat = std::chrono::seconds(1);

private:
  static int index(int row, int column) {
    return (row - 1) * platform::kColumns + (column - 1);
  }
  [[noreturn]] void fail(std::string_view what, std::string_view operation,
                         const Location &where);
  [[noreturn]] void endWith(ProgramEnd end);
  [[noreturn]] void breakOff();
  void putCell(int row, int column, std::uint8_t code, std::uint8_t attr);
  void writeChar(std::uint8_t code);
  void lineEnd();
  void fitItem(std::size_t length);
  void scrollUp();
  void setAttributeFromColors();
  bool addressable(int row, int column) const;

  void reachInputPoint();
  // What, besides the deadline, ends a wait.
  enum class Until { deadline, input, trapPress };
  void wait(Time deadline, Show show, Until until);
  void silenceSpeaker();
  bool inputWaiting() const;
  void pumpInput();
  void pollEvents();
  void recordEvent(const platform::InputEvent &event);
  void recordPress(platform::KeyPress key);
  void recordBreak();
  void updateTrapDue();
  void runTrapHandler();
  void presentIfDue(Show show);
  platform::Frame displayFrame(Show show) const;
  void holdWhileUnusable();
  void suspendProgram();
  void beginPause();
  void endPause();
  void holdWhilePaused();
  void beginHold();
  void endHold();
  void resumeSpeaker();
  void sleepUntil(Time deadline);
  void waitOnHost(Time deadline);

  platform::Host &host_;
  platform::Display &display_;
  platform::Audio &audio_;

  // Screen.
  Cells cells_{};
  Cells staged_{};
  // Every change of a cell counts up `version_`, so that a wait can tell
  // cheaply whether the display has seen the frame it would present.
  std::uint64_t version_ = 1;
  std::uint64_t stagedVersion_ = 0;
  std::uint64_t presentedVersion_ = 0; // 0: the display needs a full frame
  void redrawAll() { presentedVersion_ = 0; }
  std::uint64_t frameVersion(Show show) const {
    return show == Show::latest ? version_ : stagedVersion_;
  }
  Time lastPresent_{};
  Show lastShown_ = Show::latest;
  int cursorRow_ = 1, cursorColumn_ = 1;
  bool cursorVisible_ = false;
  int foreground_ = 7, background_ = 0, border_ = 0;
  std::uint8_t attribute_ = 7;
  bool keyLabelsShown_ = false;
  long scrolls_ = 0;

  // Random source.
  std::uint32_t randomState_ = 5;

  // Keyboard.
  std::deque<platform::KeyPress> keyQueue_;
  static constexpr std::size_t kKeyQueueCapacity = 256;
  bool breakFlag_ = false;
  // When the last break came, on the host's clock; a second one within a
  // second of it ends the program.
  std::optional<Time> lastBreak_;
  bool waitedSinceEmptyRead_ = true;
  std::vector<platform::InputEvent> events_;
  std::uint64_t inputPoints_ = 0;

  bool questionAsked_ = false;

  // Trap.
  std::function<void()> trapHandler_;
  TrapState trapState_ = TrapState::off;
  bool trapPending_ = false;
  bool trapDue_ = false;

  // Speaker: the end of the last tone on the timeline and its pitch, and a
  // tone handed over that waits for it.
  Time toneEnd_{};
  double toneHz_ = 0;
  std::optional<platform::ToneSegment> waitingTone_;

  // Holds (paused, or stopped by job control): the console's clock stands
  // still from holdStart_ on host time, and the time held so far is left
  // out of the console's clock, so that nothing catches up afterwards.
  int holds_ = 0;
  Time holdStart_{};
  Duration heldTime_{};
  bool paused_ = false;
};

} // namespace hb
