// The title screen on the headless console: what it draws, where the sweeps
// leave the shades, and how the attract animation paces itself and ends.
#include "screens/title_screen.hpp"

#include "game/start_up.hpp"
#include "pc/cp437.hpp"
#include "tests/support/headless_fixture.hpp"
#include "tests/support/screen_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::platform::KeyPress;
using hb::platform::Time;
using hb::testing::HeadlessConsole;

using hb::pcText;

constexpr KeyPress kF1{0, 59};
const std::string kDigits = "11111111111100222001111111002200111110001110000111"
                            "110000111000011111111000222000";
constexpr int kShade[3] = {7, 15, 0};
// How far rows 1 to 24 travel to the left during the two sweeps.
constexpr int kSweepTravel[24] = {277, 198, 119, 40, 40, 40, 39, 38,
                                  37,  36,  35,  34, 32, 30, 28, 26,
                                  24,  22,  19,  16, 13, 10, 7,  4};

int shadeOfColumn(int column) { return kShade[kDigits[column - 1] - '0']; }

// The attribute a row shows at `column` once its attributes have moved
// `travel` cells to the left, starting from `start` (indexed by column).
int travelled(const std::array<int, 81> &start, int column, int travel) {
  return start[(column - 1 + travel) % 80 + 1];
}

std::array<int, 81> shadedRow() {
  std::array<int, 81> row{};
  for (int column = 1; column <= 80; ++column)
    row[column] = shadeOfColumn(column);
  return row;
}

// The pause of one step at `pace`, in counts.
int pauseCounts(int pace) { return 10000 / pace + 1; }

// The paces of the animation's steps, cycle after cycle, with each cycle's
// step drawn from a random source that starts where the program's does.
struct Schedule {
  std::vector<int> paces;
  std::vector<int> cycleStart; // index of each cycle's first step
  std::vector<int> speedUpEnd; // index one past each speed-up's last step
  std::vector<int> paceSteps;
};

Schedule scheduleOf(int cycles) {
  HeadlessConsole reference;
  Schedule s;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const int step = reference.console.roundToInt(
        reference.console.randomFraction() * 3 + 2);
    s.paceSteps.push_back(step);
    s.cycleStart.push_back(static_cast<int>(s.paces.size()));
    for (int pace = 30; pace <= 1000; pace += step)
      s.paces.push_back(pace);
    s.speedUpEnd.push_back(static_cast<int>(s.paces.size()));
    for (int pace = 1000; pace >= 30; pace -= step)
      s.paces.push_back(pace);
  }
  return s;
}

struct TitleRun {
  HeadlessConsole h;
  hb::GameContext p{h.console};
  TitleRun() { hb::startUp(p); }
};

// Drawn, shaded and swept: a key waiting from the start lets the animation
// run exactly one step, so the screen shows the sweeps' result moved one
// more cell to the left.
TEST(TitleScreen, ScreenAfterTheSweepsAndOneStep) {
  TitleRun run;
  HeadlessConsole &h = run.h;
  h.host.typeAt(0ns, "x");
  hb::showTitleScreen(run.p);

  const std::array<std::string, 6> picture = {
      pcText("                   ┌─┴────┐"),
      pcText("┌──────────────────┴......│"),
      pcText("│⌐  ⌐                     ┴──────────────┐"),
      pcText("│                                        │"),
      pcText("└─┐.  .  .  .  . . . . . . .......╓──────┴─╫"),
      pcText("  └───────────────────────────────╜"),
  };
  // The upper destroyer, rows 1 to 6 from column 15.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(h.rowText(1 + i, 15, 14 + int(picture[i].size())), picture[i])
        << "row " << 1 + i;
  // What the banner leaves of the lower destroyer (rows 6 to 11 from 36).
  EXPECT_EQ(h.rowText(6, 55, 62), picture[0].substr(19));
  EXPECT_EQ(h.rowText(7, 36, 62), picture[1]);
  for (int i = 2; i < 6; ++i) {
    std::string expected = picture[i].substr(9);
    if (i == 3)
      expected.replace(3, 11, "RELEASE 1.2");
    EXPECT_EQ(h.rowText(6 + i, 45, 44 + int(expected.size())), expected)
        << "row " << 6 + i;
  }
  EXPECT_EQ(h.rowText(9, 48, 58), "RELEASE 1.2");
  // The banner: rows 8 to 14 and 16 to 22, from column 1.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(h.rowText(8 + i, 1, 44), hb::bannerBlock1()[i]);
    EXPECT_EQ(h.rowText(16 + i, 1, 67), hb::bannerBlock2()[i]);
  }
  EXPECT_EQ(h.rowText(7, 1, 35), std::string(35, ' '));
  EXPECT_EQ(h.rowText(15), std::string(80, ' '));
  EXPECT_EQ(h.rowText(23), std::string(30, ' ') + "Press any key to start" +
                               std::string(28, ' '));
  EXPECT_EQ(h.rowText(24), std::string(80, ' '));
  EXPECT_EQ(h.rowText(25), std::string(80, '\0'));

  // Rows 1 to 22: the column shading, moved by the sweeps and one step.
  const std::array<int, 81> shaded = shadedRow();
  for (int row = 1; row <= 22; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(h.attributeAt(row, column),
                travelled(shaded, column, kSweepTravel[row - 1] + 1))
          << "row " << row << " column " << column;
  // Row 23 before the step: the prompt's attribute 16 in columns 1 to 52,
  // the strip's 23 in columns 60 to 78, the swept shades elsewhere.
  std::array<int, 81> row23{};
  for (int column = 1; column <= 80; ++column)
    row23[column] = column <= 52 ? 16
                    : column >= 60 && column <= 78
                        ? 23
                        : travelled(shaded, column, 7);
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(h.attributeAt(23, column), travelled(row23, column, 1))
        << "column " << column;
  for (int row : {24, 25})
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(h.attributeAt(row, column), 7) << row << "," << column;

  // Left as the front end expects it.
  EXPECT_EQ(h.console.currentAttribute(), 23);
  EXPECT_EQ(h.console.cursorRow(), 23);
  EXPECT_EQ(h.console.cursorColumn(), 79);
}

TEST(TitleScreen, BannerBlocks) {
  struct Block {
    const std::array<std::string, 7> &rows;
    std::size_t length;
    std::size_t first, last; // lettering columns
    int letters;
  };
  const std::string shades = pcText("░▒▓");
  for (const Block &b : {Block{hb::bannerBlock1(), 44, 5, 43, 4},
                         Block{hb::bannerBlock2(), 67, 18, 66, 7}}) {
    std::vector<bool> used(b.length + 1, false);
    for (const std::string &row : b.rows) {
      ASSERT_EQ(row.size(), b.length);
      for (std::size_t column = 1; column <= b.length; ++column) {
        const char ch = row[column - 1];
        if (ch == ' ')
          continue;
        ASSERT_NE(shades.find(ch), std::string::npos) << row;
        EXPECT_GE(column, b.first);
        EXPECT_LE(column, b.last);
        used[column] = true;
      }
    }
    // Letters are runs of columns with lettering, apart by blank columns;
    // each is seven rows high and mixes all three shades.
    int letters = 0;
    for (std::size_t column = 1; column <= b.length;) {
      if (!used[column]) {
        ++column;
        continue;
      }
      std::size_t end = column;
      while (end <= b.length && used[end])
        ++end;
      std::set<char> seen;
      bool top = false, bottom = false;
      for (std::size_t r = 0; r < 7; ++r)
        for (std::size_t x = column; x < end; ++x)
          if (b.rows[r][x - 1] != ' ') {
            seen.insert(b.rows[r][x - 1]);
            top = top || r == 0;
            bottom = bottom || r == 6;
          }
      EXPECT_EQ(seen.size(), 3u) << "letter at column " << column;
      EXPECT_TRUE(top && bottom) << "letter at column " << column;
      ++letters;
      column = end;
    }
    EXPECT_EQ(letters, b.letters);
  }
}

// However the key comes and whenever it was pressed before the animation,
// the animation makes one step at pace 30 and the queue is left empty. The
// key is already waiting, so the step's pause does not hold the player up.
TEST(TitleScreen, KeyWaitingBeforeTheAnimationEndsItAfterOneStep) {
  struct Case {
    const char *name;
    std::vector<KeyPress> keys;
  };
  const std::vector<Case> cases = {
      {"letter", {{'x', 0}}},
      {"down arrow", {hb::platform::kDownArrow}},
      {"function key", {kF1}},
      {"several", {{'y', 0}, kF1, {'n', 0}, {'N', 0}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TitleRun run;
    for (const KeyPress &key : k.keys)
      run.h.host.pressAt(0ns, key);
    hb::showTitleScreen(run.p);
    EXPECT_EQ(run.h.host.waits(), 0);
    EXPECT_EQ(run.h.console.now(), 0ns);
    EXPECT_EQ(run.h.console.queuedKeys(), 0u);
    EXPECT_EQ(run.p.frontEndKey, "");
    HeadlessConsole reference;
    reference.console.randomFraction();
    EXPECT_EQ(run.h.console.randomState(), reference.console.randomState());
  }
}

// Three cycles and more without a key: every step rotates once and pauses
// for its pace's counts, the paces run up and down by each cycle's step, and
// each cycle draws one random value.
TEST(TitleScreen, AnimationCyclesWithoutAKey) {
  const Schedule s = scheduleOf(4);
  // The first draw of an unseeded source gives a step of 3: 324 steps each
  // way.
  ASSERT_EQ(s.paceSteps[0], 3);
  ASSERT_EQ(s.cycleStart[1], 648);
  // Steps each way, and the last pace of a speed-up and of a slow-down, for
  // paceStep 2 to 5.
  const struct {
    int steps, lastUp, lastDown;
  } runs[6] = {
      {}, {}, {486, 1000, 30}, {324, 999, 31}, {243, 998, 32}, {195, 1000, 30}};
  for (int cycle = 0; cycle < 4; ++cycle) {
    const int step = s.paceSteps[cycle];
    ASSERT_GE(step, 2);
    ASSERT_LE(step, 5);
    const int up = s.cycleStart[cycle], down = s.speedUpEnd[cycle];
    EXPECT_EQ(down - up, runs[step].steps) << "cycle " << cycle;
    EXPECT_EQ(s.paces[down - 1], runs[step].lastUp);
    EXPECT_EQ(s.paces[down + runs[step].steps - 1], runs[step].lastDown);
  }
  EXPECT_EQ(s.paceSteps[2], 4) << "the third draw gives a step of 4";

  TitleRun run;
  HeadlessConsole &h = run.h;
  const auto unit = run.p.pacing.pauseUnit;
  std::vector<Time> waitTimes;
  std::vector<std::array<int, 81>> row1;
  h.host.onWait = [&](Time t) {
    waitTimes.push_back(t);
    std::array<int, 81> attributes{};
    for (int column = 1; column <= 80; ++column)
      attributes[column] = h.attributeAt(1, column);
    row1.push_back(attributes);
  };
  // A key during the fourth cycle's speed-up, at the end of a step's pause.
  Time end{};
  for (int i = 0; i < s.cycleStart[3] + 10; ++i)
    end += pauseCounts(s.paces[i]) * unit;
  h.host.typeAt(end, "q");
  hb::showTitleScreen(run.p);

  const int steps = s.cycleStart[3] + 10;
  ASSERT_EQ(waitTimes.size(), std::size_t(steps));
  EXPECT_EQ(h.console.now(), end);
  for (int i = 0; i < steps; ++i) {
    const Time stepEnd = i + 1 < steps ? waitTimes[i + 1] : end;
    ASSERT_EQ(stepEnd - waitTimes[i], pauseCounts(s.paces[i]) * unit)
        << "step " << i << " at pace " << s.paces[i];
    for (int column = 1; i > 0 && column <= 80; ++column)
      ASSERT_EQ(row1[i][column], travelled(row1[i - 1], column, 1))
          << "step " << i;
  }
  HeadlessConsole reference;
  for (int i = 0; i < 4; ++i)
    reference.console.randomFraction();
  EXPECT_EQ(h.console.randomState(), reference.console.randomState());
}

// A key during a speed-up or a slow-down ends it at the next poll, which
// comes as soon as the key does; the rest of the cycle does not run.
TEST(TitleScreen, KeyDuringTheAnimationEndsItAtTheNextPoll) {
  const Schedule s = scheduleOf(2);
  struct Case {
    const char *name;
    int lastStep; // index of the step whose poll finds the key
    int draws;
  };
  const std::vector<Case> cases = {
      {"first speed-up", 100, 1},
      {"first slow-down", s.speedUpEnd[0] + 5, 1},
      {"second speed-up", s.cycleStart[1] + 3, 2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TitleRun run;
    const auto unit = run.p.pacing.pauseUnit;
    Time pollAt{};
    for (int i = 0; i <= k.lastStep; ++i)
      pollAt += pauseCounts(s.paces[i]) * unit;
    // Pressed during that step's pause, and a second key behind it.
    run.h.host.pressAt(pollAt - unit, kF1);
    run.h.host.typeAt(pollAt - unit, "n");
    hb::showTitleScreen(run.p);
    EXPECT_EQ(run.h.console.now(), pollAt - unit);
    EXPECT_EQ(run.h.console.queuedKeys(), 0u);
    EXPECT_EQ(run.p.frontEndKey, "");
    HeadlessConsole reference;
    for (int i = 0; i < k.draws; ++i)
      reference.console.randomFraction();
    EXPECT_EQ(run.h.console.randomState(), reference.console.randomState());
  }
}

// The animation moves attributes only: no character changes while it runs.
TEST(TitleScreen, AnimationChangesNoCharacter) {
  TitleRun run;
  HeadlessConsole &h = run.h;
  hb::testing::Screen first;
  h.host.onWait = [&](Time) {
    if (first.empty())
      first = hb::testing::screenText(h.console.cells());
  };
  h.host.typeAt(20s, "x");
  hb::showTitleScreen(run.p);
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(hb::testing::screenText(h.console.cells()), first);
}

} // namespace
