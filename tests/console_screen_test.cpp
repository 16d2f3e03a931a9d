// The screen's rules at its edges: where writes land, when lines end and
// when rows 1 to 24 scroll, as a game that reads the screen back relies on.
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using hb::ProgramEnd;
using hb::testing::HeadlessConsole;

// Marks row 24 so that a scroll shows: after one, the mark is on row 23.
void markRow24(HeadlessConsole &h) {
  // Four cells from column 1 stay clear of column 80, so placing the mark does not itself scroll.
  h.console.moveCursor(24, 1);
  h.console.writeText("MARK");
}

// One write from a given cursor position, with the cursor and scroll expected after it. The text
// lands at row and column; endRow and endColumn are where the cursor rests, not the last cell
// written.
struct WriteCase {
  const char *name;
  int row, column;
  std::string text;
  bool line; // writeLine instead of writeText
  int endRow, endColumn;
  bool scrolled;
};

class WriteRule : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRule, CursorAndScroll) {
  const WriteCase &w = GetParam();
  HeadlessConsole h;
  markRow24(h);
  // Taken before the write, so that the later comparison shows whether a scroll touched row 25.
  // Cases that write on row 25 itself skip that comparison.
  const std::string row25 = h.rowText(25);
  h.console.moveCursor(w.row, w.column);
  if (w.line)
    h.console.writeLine(w.text);
  else
    h.console.writeText(w.text);
  EXPECT_EQ(h.console.cursorRow(), w.endRow);
  EXPECT_EQ(h.console.cursorColumn(), w.endColumn);
  EXPECT_EQ(h.rowText(23, 1, 4) == "MARK", w.scrolled);
  EXPECT_EQ(h.console.scrollCount(), w.scrolled ? 1 : 0);
  if (w.row != 25) {
    EXPECT_EQ(h.rowText(25), row25) << "row 25 never scrolls";
  }
}

// Text fits if column + length - 1 is at most 80: five characters at 76 end exactly there, and
// filling column 80 ends the line at once, so the cursor goes to 11,1. Six would need column 81
// and start on row 11 instead, ending at column 7. From column 1 there is no better row to move
// to, so 85 characters fill row 10 and leave 5 on row 11. Leaving row 24 or row 25 scrolls and
// puts the cursor on row 24.
INSTANTIATE_TEST_SUITE_P(
    Edges, WriteRule,
    ::testing::Values(
        WriteCase{"At24x80Scrolls", 24, 80, "x", false, 24, 1, true},
        WriteCase{"At25x80Scrolls", 25, 80, "x", false, 24, 1, true},
        WriteCase{"At23x80PassesOn", 23, 80, "x", false, 24, 1, false},
        WriteCase{"LineOnRow25Scrolls", 25, 5, "ab", true, 24, 1, true},
        WriteCase{"LineOnRow24Scrolls", 24, 10, "", true, 24, 1, true},
        WriteCase{"LineOnRow10", 10, 3, "abc", true, 11, 1, false},
        WriteCase{"FiveFitAt76", 10, 76, "abcde", false, 11, 1, false},
        WriteCase{"SixMoveToNextRow", 10, 76, "abcdef", false, 11, 7, false},
        WriteCase{"LongItemFromColumn1Wraps", 10, 1, std::string(85, 'z'),
                  false, 11, 6, false},
        WriteCase{"EmptyTextNeverEndsLine", 10, 80, "", false, 10, 80, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The item moves as a whole: the five cells left at the end of row 10 stay blank instead of taking
// the first five letters.
TEST(WriteRule, TextThatDoesNotFitStartsOnTheNextRow) {
  HeadlessConsole h;
  h.console.moveCursor(10, 76);
  h.console.writeText("abcdef");
  EXPECT_EQ(h.rowText(10, 76, 80), "     ");
  EXPECT_EQ(h.rowText(11, 1, 6), "abcdef");
}

TEST(WriteRule, ScrollBlanksRow24InTheCurrentAttribute) {
  HeadlessConsole h;
  h.console.moveCursor(1, 1);
  h.console.writeText("TOP");
  h.console.moveCursor(2, 1);
  h.console.writeText("SECOND");
  h.console.setColor(6, 1, 0);
  // Writing in the last cell of row 24 ends the line and scrolls once, so SECOND rises to row 1
  // and the x to row 23. The new row 24 takes the colours set just before: background 1 * 16 +
  // foreground 6 = 22.
  h.console.moveCursor(24, 80);
  h.console.writeText("x");
  EXPECT_EQ(h.rowText(1, 1, 6), "SECOND");
  EXPECT_EQ(h.rowText(23, 80, 80), "x");
  EXPECT_EQ(h.rowText(24), std::string(80, ' '));
  EXPECT_EQ(h.attributeAt(24, 40), 16 + 6);
}

struct NumberCase {
  int value;
  const char *form;
};

// A number that is not negative has a blank in the place of the sign, and a blank follows the
// digits in both cases. For 250 that makes five cells, leaving the cursor at column 6.
TEST(WriteNumber, SignPlaceDigitsAndOneBlank) {
  const NumberCase cases[] = {{0, " 0 "},
                              {250, " 250 "},
                              {-5, "-5 "},
                              {-32768, "-32768 "},
                              {32767, " 32767 "}};
  for (const auto &n : cases) {
    HeadlessConsole h;
    h.console.moveCursor(5, 1);
    h.console.writeNumber(static_cast<std::int16_t>(n.value));
    const std::string form = n.form;
    EXPECT_EQ(h.rowText(5, 1, static_cast<int>(form.size())), form) << n.value;
    EXPECT_EQ(h.console.cursorColumn(), 1 + static_cast<int>(form.size()));
  }
}

// The sign place and the trailing blank count towards the fit. From column 78, the form of 5 ends
// at column 80, but the form of 10 would need column 81 although its two digits alone would fit.
TEST(WriteNumber, TheWholeFormIsFittedToTheRow) {
  HeadlessConsole h;
  h.console.moveCursor(5, 78);
  h.console.writeNumber(5); // three cells: fits in 78 to 80
  EXPECT_EQ(h.rowText(5, 78, 80), " 5 ");
  h.console.moveCursor(7, 78);
  h.console.writeNumber(10); // four cells: starts on the next row
  EXPECT_EQ(h.rowText(7, 78, 80), "   ");
  EXPECT_EQ(h.rowText(8, 1, 4), " 10 ");
}

TEST(WriteBlanks, CountIsTakenModulo80WithoutLineFit) {
  const struct {
    int n, blanks;
  } cases[] = {{79, 79}, {85, 5}, {80, 0}, {0, 0}, {-3, 0}};
  for (const auto &c : cases) {
    HeadlessConsole h;
    h.console.moveCursor(3, 1);
    // Eighty characters fill row 3 and carry the cursor to row 4, hence the second move back. The
    // x cells then show exactly how many were overwritten: 85 leaves 85 - 80 = 5 blanks, and 80 or
    // a negative count leaves none.
    h.console.writeText(std::string(80, 'x'));
    h.console.moveCursor(3, 1);
    h.console.writeBlanks(c.n);
    EXPECT_EQ(h.rowText(3, 1, 80),
              std::string(c.blanks, ' ') + std::string(80 - c.blanks, 'x'))
        << c.n;
  }
  // Five blanks from column 78 cover 78 to 80 and go on through columns 1 and 2 of row 4, so the
  // cursor rests at column 3.
  HeadlessConsole h; // no line end before the blanks, unlike text
  h.console.moveCursor(3, 78);
  h.console.writeBlanks(5);
  EXPECT_EQ(h.console.cursorRow(), 4);
  EXPECT_EQ(h.console.cursorColumn(), 3);
}

TEST(ClearScreen, BlanksInTheCurrentAttributeAndRow25OfCodeZero) {
  HeadlessConsole h;
  h.console.setColor(6, 1, 0);
  // Giving the foreground alone keeps background 1, so the attribute goes from 22 to 1 * 16 + 7 =
  // 23.
  h.console.setColor(7);
  EXPECT_EQ(h.console.currentAttribute(), 23);
  h.console.moveCursor(12, 30);
  h.console.writeText("junk");
  h.console.clearScreen();
  EXPECT_EQ(h.console.charAt(12, 30), 32);
  EXPECT_EQ(h.console.charAt(24, 80), 32);
  // With the labels hidden, row 25 is filled with code 0 and not with blanks, though it takes the
  // same attribute as the other rows.
  EXPECT_EQ(h.console.charAt(25, 1), 0);
  EXPECT_EQ(h.attributeAt(25, 1), 23);
  EXPECT_EQ(h.attributeAt(1, 1), 23);
  EXPECT_EQ(h.console.cursorRow(), 1);
  EXPECT_EQ(h.console.cursorColumn(), 1);
}

TEST(OpenConsole, StartState) {
  HeadlessConsole h;
  EXPECT_EQ(h.console.charAt(1, 1), 32);
  EXPECT_EQ(h.attributeAt(1, 1), 7);
  EXPECT_EQ(h.console.charAt(25, 80), 0);
  EXPECT_FALSE(h.console.cursorVisible());
  EXPECT_FALSE(h.console.keyLabelsShown());
  EXPECT_EQ(h.console.currentAttribute(), 7);
  // The first random value in every run follows from this state, so changing it changes the whole
  // sequence.
  EXPECT_EQ(h.console.randomState(), 5u);
  // Already 80 columns wide: selecting 80 columns clears nothing.
  h.console.moveCursor(7, 9);
  h.console.writeText("kept");
  h.console.setTextMode80();
  EXPECT_EQ(h.rowText(7, 9, 12), "kept");
  EXPECT_EQ(h.console.cursorRow(), 7);
  EXPECT_EQ(h.console.cursorColumn(), 13);
}

TEST(KeyLabels, ShownLineHoldsDigitsAndClosesRow25) {
  HeadlessConsole h;
  h.console.hideKeyLabels(); // already hidden: nothing changes
  EXPECT_EQ(h.console.charAt(25, 1), 0);
  h.console.moveCursor(25, 1); // allowed while hidden
  h.console.showKeyLabels();
  EXPECT_EQ(h.console.cursorRow(), 25) << "the cursor does not move";
  std::string expected;
  // Ten fields of eight cells fill the 80 columns; k % 10 makes the tenth label a 0, which keeps
  // each label one digit wide.
  for (int k = 1; k <= 10; ++k)
    expected += std::to_string(k % 10) + std::string(7, ' ');
  EXPECT_EQ(h.rowText(25), expected);
  h.console.setColor(6, 1, 0);
  h.console.clearScreen(); // the label line is drawn again, in 22
  EXPECT_EQ(h.rowText(25), expected);
  EXPECT_EQ(h.attributeAt(25, 1), 22);
  EXPECT_EQ(h.attributeAt(25, 80), 22);
  h.console.setColor(7);
  // Hiding blanks the row to code 0 in the attribute current at that moment, 23, not in the 22 the
  // labels were drawn with.
  h.console.hideKeyLabels();
  EXPECT_EQ(h.rowText(25), std::string(80, '\0'));
  EXPECT_EQ(h.attributeAt(25, 40), 23);
  // Row 25 is open to the cursor only while the labels are hidden; the same move ends the program
  // once they are shown again.
  EXPECT_NO_THROW(h.console.moveCursor(25, 1));
  h.console.showKeyLabels();
  EXPECT_THROW(h.console.moveCursor(25, 1), ProgramEnd);
}

// Row and Column are separate types, so a single number cannot be taken for the wrong coordinate.
TEST(MoveCursor, ThreeFormsKeepTheOtherCoordinate) {
  HeadlessConsole h;
  h.console.moveCursor(5, 9);
  h.console.moveCursor(hb::Row{12});
  EXPECT_EQ(h.console.cursorRow(), 12);
  EXPECT_EQ(h.console.cursorColumn(), 9);
  h.console.moveCursor(hb::Column{60});
  EXPECT_EQ(h.console.cursorRow(), 12);
  EXPECT_EQ(h.console.cursorColumn(), 60);
}

// The attribute is the foreground's low four bits, plus 16 times the background modulo 8, plus 128
// if the foreground is 16 or more. Background 9 counts as 1, so 6 on 9 gives 16 + 6 = 22;
// foreground 17 is colour 1 blinking, 128 + 16 + 1 = 145.
TEST(Attributes, ColourArithmeticAndBlink) {
  const struct {
    int fg, bg, attribute;
  } cases[] = {{7, 0, 7},   {7, 1, 23}, {0, 1, 16},
               {15, 1, 31}, {6, 9, 22}, {17, 1, 128 + 16 + 1}};
  for (const auto &c : cases) {
    HeadlessConsole h;
    h.console.setColor(c.fg, c.bg, 0);
    EXPECT_EQ(h.console.currentAttribute(), c.attribute) << c.fg << "/" << c.bg;
  }
}

// Each row turns on its own, its first attribute going round to column 80 of the same row. Row 1
// starts as 1 to 80, so after one turn it reads 2 to 80 and then 1. The 99 from 2,1 arrives at
// 2,80; if the rows formed one ring it would go to 1,80.
TEST(Attributes, SetAttributeAtAndRotateLeaveCharactersAlone) {
  HeadlessConsole h;
  h.console.moveCursor(2, 1);
  h.console.writeText("abc");
  for (int column = 1; column <= 80; ++column)
    h.console.setAttributeAt(1, column, column);
  h.console.setAttributeAt(2, 1, 99);
  h.console.rotateAttributesLeft(1);
  EXPECT_EQ(h.attributeAt(1, 1), 2);
  EXPECT_EQ(h.attributeAt(1, 79), 80);
  EXPECT_EQ(h.attributeAt(1, 80), 1);
  EXPECT_EQ(h.attributeAt(2, 1), 99) << "row 2 was not in the count";
  h.console.rotateAttributesLeft(2);
  EXPECT_EQ(h.attributeAt(2, 80), 99);
  EXPECT_EQ(h.rowText(2, 1, 3), "abc");
  h.console.setAttributeAt(24, 1, 40);
  h.console.setAttributeAt(25, 1, 50);
  h.console.rotateAttributesLeft(24);
  EXPECT_EQ(h.attributeAt(24, 80), 40);
  EXPECT_EQ(h.attributeAt(25, 1), 50) << "row 25 is never rotated";
}

// A plain function pointer is enough because the lambdas in the table capture nothing; the console
// comes in as the argument.
struct BadCall {
  const char *name;
  void (*call)(hb::Console &);
};

TEST(ArgumentErrors, EndTheProgramWithIllegalFunctionCallAndThePlace) {
  const BadCall calls[] = {
      {"row 26", [](hb::Console &c) { c.moveCursor(26, 1); }},
      {"row 0", [](hb::Console &c) { c.moveCursor(0, 1); }},
      {"column 81", [](hb::Console &c) { c.moveCursor(1, 81); }},
      {"charAt column 81", [](hb::Console &c) { (void)c.charAt(1, 81); }},
      {"charAt row 25 under the labels",
       [](hb::Console &c) {
         // Reading row 25 is an error only while the labels are shown, so they must be switched on
         // first.
         c.showKeyLabels();
         (void)c.charAt(25, 1);
       }},
      {"foreground 32", [](hb::Console &c) { c.setColor(32); }},
      {"background 16", [](hb::Console &c) { c.setColor(7, 16, 0); }},
      {"border 16", [](hb::Console &c) { c.setColor(7, 1, 16); }},
  };
  for (const auto &bad : calls) {
    // Each bad call ends the program, so every case gets a fresh console.
    HeadlessConsole h;
    // The cursor is left in mid-row so that the message has to begin a new line, at row 4, column
    // 1.
    h.console.moveCursor(3, 5);
    try {
      bad.call(h.console);
      ADD_FAILURE() << bad.name << " was accepted";
    } catch (const ProgramEnd &end) {
      EXPECT_NE(end.status, 0) << bad.name;
      EXPECT_TRUE(end.message.starts_with("Illegal function call"))
          << end.message;
      // The message names the source file of the failing call, so this string must follow the file
      // if it is moved or renamed.
      EXPECT_NE(end.message.find("tests/console_screen_test.cpp"),
                std::string::npos)
          << "the place of the error: " << end.message;
      EXPECT_EQ(h.rowText(4, 1, 21), "Illegal function call") << bad.name;
    }
  }
}

// After its message an error ends the program as endProgram does: the label
// line hidden, the speaker stopped, the trap released, the cursor shown.
TEST(ArgumentErrors, EndTheProgramAsEndProgramDoes) {
  HeadlessConsole h;
  hb::Console &c = h.console;
  c.setDownArrowHandler([] {});
  c.downArrowTrapOn();
  c.showKeyLabels();
  // Ten clock ticks last about 549 ms, so the tone is still sounding when the error comes 20 ms
  // later. Its recorded end must then be the current time, not the end it was started with.
  c.tone(100, 10);
  c.pauseFor(std::chrono::milliseconds(20));
  c.moveCursor(3, 5);
  EXPECT_THROW(c.setColor(99), ProgramEnd);
  EXPECT_EQ(h.rowText(4, 1, 21), "Illegal function call");
  EXPECT_EQ(h.rowText(25), std::string(80, '\0'));
  EXPECT_TRUE(c.cursorVisible());
  EXPECT_EQ(c.trapState(), hb::Console::TrapState::off);
  ASSERT_EQ(h.audio.tones.size(), 1u);
  EXPECT_EQ(h.audio.tones[0].end, c.now()) << "the tone is cut off";
}

} // namespace
