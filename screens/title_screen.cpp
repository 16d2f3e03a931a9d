#include "screens/title_screen.hpp"

#include "pc/cp437.hpp"

#include <string_view>

namespace hb {

namespace {

const std::string &versionLine() {
  static const std::string text = "RELEASE 1.2";
  return text;
}

const std::string &prompt() {
  static const std::string text = "Press any key to start";
  return text;
}

// One shade for each screen column: an index into shadeAttribute.
constexpr std::string_view columnShades =
    "11111111111100222001111111002200111110001110000111110000111000011111111000"
    "222000";

// Normal, bright and hidden (foreground 0 on background 0).
constexpr std::array<Int16, 3> shadeAttribute = {7, 15, 0};

constexpr Int16 lowerPace = 30;
constexpr Int16 upperPace = 1000;
constexpr Int16 pauseLimit = 10000;

// A step's pause counts from 0 up to pauseLimit in steps of pace, each count
// one pauseUnit of real time. The counts only move the deadline on; the one
// wait, measured from the start of the step, absorbs the step's own work. A
// key cuts the wait short, so that the poll right after it finds the key at
// once even at the slowest pace.
void pause(GameContext &p, Time stepStart, Int16 pace) {
  Console &c = p.console;
  Time deadline = stepStart;
  for (int count = 0; count <= pauseLimit; count += pace) {
    c.serviceTrap();
    deadline += p.pacing.pauseUnit;
  }
  c.waitForInputUntil(deadline);
}

} // namespace

const std::array<std::string, 6> &destroyerPicture() {
  static const std::array<std::string, 6> picture = {
      pcText("                   ┌─┴────┐"),
      pcText("┌──────────────────┴......│"),
      pcText("│⌐  ⌐                     ┴──────────────┐"),
      pcText("│                                        │"),
      pcText("└─┐.  .  .  .  . . . . . . .......╓──────┴─╫"),
      pcText("  └───────────────────────────────╜"),
  };
  return picture;
}

const std::array<std::string, 7> &bannerBlock1() {
  static const std::array<std::string, 7> block = {
      pcText("    ▓▓    ▒▒  ▓▓    ▒▒  ▓▓        ▓▓        "),
      pcText("    ▓▓    ▒▒  ▓▓    ▒▒  ▓▓        ▓▓        "),
      pcText("    ▓▓    ▒▒  ▓▓    ▒▒  ▓▓        ▓▓        "),
      pcText("    ▓▓▒▒▒▒▒░  ▓▓    ▒░  ▓▓        ▓▓        "),
      pcText("    ▓▒    ░░  ▓▒    ░░  ▓▒        ▓▒        "),
      pcText("    ▒▒    ░░  ▒▒    ░░  ▒▒        ▒▒        "),
      pcText("    ▒▒    ░░   ▒▒▒░░░   ▒▒▒▒░░░░  ▒▒▒▒░░░░  "),
  };
  return block;
}

const std::array<std::string, 7> &bannerBlock2() {
  static const std::array<std::string, 7> block = {
      pcText("                 ▓▓▓▓▒  ▓▓▓▓▒  ▓▓▓▓▒▒  ▓▓▓▒  ▓▓  ▒▒ ▓▓▓▓▒▒ ▓▓▓▓▒ "
             "  "),
      pcText("                 ▓▓  ▒▒ ▓▓  ▒▒ ▓▓     ▓▓  ▒▒ ▓▓ ▒▒  ▓▓     ▓▓  "
             "▒▒  "),
      pcText("                 ▓▓  ▒▒ ▓▓  ▒▒ ▓▓     ▓▓  ▒▒ ▓▓▒▒   ▓▓     ▓▓  "
             "▒▒  "),
      pcText("                 ▓▒▒▒▒  ▓▒▒▒▒  ▓▒▒▒▒  ▓▒▒▒▒░ ▓▒▒    ▓▒▒▒▒  ▓▒▒▒▒ "
             "  "),
      pcText("                 ▒▒  ░░ ▒▒ ▒░  ▒▒     ▒▒  ░░ ▒▒▒▒   ▒▒     ▒▒ ▒░ "
             "  "),
      pcText("                 ▒▒  ░░ ▒▒  ░░ ▒▒     ▒▒  ░░ ▒▒ ░░  ▒▒     ▒▒  "
             "░░  "),
      pcText("                 ▒▒░░░  ▒▒  ░░ ▒▒░░░░ ▒▒  ░░ ▒▒  ░░ ▒▒░░░░ ▒▒  "
             "░░  "),
  };
  return block;
}

void drawDestroyerPicture(GameContext &p, Int16 column) {
  Console &c = p.console;
  for (const std::string &row : destroyerPicture()) {
    c.serviceTrap();
    c.moveCursor(Column{column});
    c.writeLine(row);
  }
}

namespace {

void drawTitle(GameContext &p) {
  Console &c = p.console;
  c.serviceTrap();
  c.hideKeyLabels();
  c.serviceTrap();
  c.clearScreen();
  c.serviceTrap();
  c.setColor(7, 1, 0);
  c.serviceTrap();
  c.moveCursor(Row{6});
  drawDestroyerPicture(p, 36);
  c.serviceTrap();
  c.moveCursor(9, 48);
  c.writeText(versionLine());
  c.serviceTrap();
  c.moveCursor(Row{1});
  drawDestroyerPicture(p, 15);
  c.serviceTrap();
  c.writeLine(" ");
  c.serviceTrap();
  for (const std::string &row : bannerBlock1()) {
    c.serviceTrap();
    c.writeLine(row);
  }
  c.serviceTrap();
  c.writeLine(" ");
  c.serviceTrap();
  for (const std::string &row : bannerBlock2()) {
    c.serviceTrap();
    c.writeLine(row);
  }
}

// Vertical stripes over rows 1 to 23.
void shadeColumns(GameContext &p) {
  Console &c = p.console;
  for (int column = 1; column <= 80; ++column) {
    c.serviceTrap();
    const Int16 attribute = shadeAttribute[columnShades[column - 1] - '0'];
    for (int row = 1; row <= 23; ++row) {
      c.serviceTrap();
      c.setAttributeAt(row, column, attribute);
    }
  }
}

// Sweep 1: rows 1 to n move one cell to the right (79 to the left), for n
// from 3 down to 1.
void sweepRight(GameContext &p, Int16 &rotationRows) {
  Console &c = p.console;
  for (Int16 n = 3; n >= 1; --n) {
    c.serviceTrap();
    rotationRows = n;
    for (int i = 0; i < 79; ++i) {
      c.serviceTrap();
      c.rotateAttributesLeft(rotationRows);
    }
  }
}

// Sweep 2: the whole part of n / 6 rotations of rows 1 to n, for n from 1
// to 24.
void sweepDown(GameContext &p, Int16 &rotationRows) {
  Console &c = p.console;
  for (Int16 n = 1; n <= 24; ++n) {
    c.serviceTrap();
    rotationRows = n;
    const int k = n / 6;
    for (int i = 0; i < k; ++i) {
      c.serviceTrap();
      c.rotateAttributesLeft(rotationRows);
    }
  }
}

// The prompt, with the strip of foreground 7 beside it.
void writePrompt(GameContext &p) {
  Console &c = p.console;
  c.setColor(0);
  c.writeBlanks(30);
  c.writeText(prompt());
  c.serviceTrap();
  c.moveCursor(Column{60});
  c.setColor(7);
  c.writeBlanks(19);
}

// One step of the animation at `pace`: a rotation, the pause, a poll. True
// when the poll found a key.
bool animationStep(GameContext &p, Int16 rotationRows, Int16 pace) {
  Console &c = p.console;
  const Time stepStart = c.now();
  c.rotateAttributesLeft(rotationRows);
  pause(p, stepStart, pace);
  p.frontEndKey = c.readKey();
  return !p.frontEndKey.empty();
}

// Half a cycle: steps at paces from `first` on by `change` while they stay
// within lowerPace to upperPace (speeding up when change is positive,
// slowing down when negative); a key ends it at once.
void paceRun(GameContext &p, Int16 rotationRows, Int16 first, int change) {
  Console &c = p.console;
  for (Int16 pace = first; lowerPace <= pace && pace <= upperPace;
       pace = wrap16(pace + change)) {
    c.serviceTrap();
    if (animationStep(p, rotationRows, pace))
      return;
  }
}

// Cycles of speeding up and slowing down, each at a pace step drawn afresh,
// until a key.
void animateUntilKey(GameContext &p, Int16 rotationRows) {
  Console &c = p.console;
  p.frontEndKey.clear();
  c.serviceTrap();
  while (p.frontEndKey.empty()) {
    c.serviceTrap();
    const Int16 paceStep = c.roundToInt(c.randomFraction() * 3 + 2);
    c.serviceTrap();
    paceRun(p, rotationRows, lowerPace, paceStep);
    c.serviceTrap();
    if (p.frontEndKey.empty())
      paceRun(p, rotationRows, upperPace, -paceStep);
  }
}

// The key that ended the animation and every other one waiting.
void drainKeys(GameContext &p) {
  Console &c = p.console;
  while (!p.frontEndKey.empty()) {
    c.serviceTrap();
    p.frontEndKey = c.readKey();
  }
}

} // namespace

// The rotation is the console's rotateAttributesLeft with rotationRows as
// the row count, rotationRows an ordinary integer.
void showTitleScreen(GameContext &p) {
  Console &c = p.console;
  drawTitle(p);
  c.serviceTrap();
  shadeColumns(p);
  c.serviceTrap();
  Int16 rotationRows = 24;
  c.serviceTrap();
  sweepRight(p, rotationRows);
  c.serviceTrap();
  sweepDown(p, rotationRows);
  c.serviceTrap();
  writePrompt(p);
  c.serviceTrap();
  animateUntilKey(p, rotationRows);
  c.serviceTrap();
  drainKeys(p);
  c.serviceTrap();
}

} // namespace hb
