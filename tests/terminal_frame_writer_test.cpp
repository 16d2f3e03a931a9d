// The bytes of a frame: colours and attributes sent only where they change,
// carried over from one frame to the next; the shortest move; the state
// forgotten when someone else drew. The sequences are written as words so
// that what goes out reads plainly.
#include "platform/terminal/frame_writer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using hb::platform::FrameWriter;
using hb::platform::Glyph;
using hb::platform::Look;
using hb::platform::TerminalCodes;

TerminalCodes wordCodes() {
  TerminalCodes codes;
  codes.normal = "<normal>";
  codes.clear = "<clear>";
  codes.bold = "<bold>";
  codes.blink = "<blink>";
  codes.underline = "<ul>";
  codes.noUnderline = "<no-ul>";
  codes.acsOn = "<acs>";
  codes.acsOff = "<text>";
  for (int c = 0; c < 16; ++c) {
    codes.foreground[static_cast<std::size_t>(c)] =
        "<fg" + std::to_string(c) + ">";
    codes.background[static_cast<std::size_t>(c)] =
        "<bg" + std::to_string(c) + ">";
  }
  // As xterm's: cup "\e[r;cH", hpa "\e[cG", cuf "\e[nC", cuf1 "\e[C".
  codes.moveTo = [](int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" +
           std::to_string(column + 1) + "H";
  };
  codes.toColumn = [](int column) {
    return "\x1b[" + std::to_string(column + 1) + "G";
  };
  codes.right = [](int count) {
    return count == 1 ? std::string("\x1b[C")
                      : "\x1b[" + std::to_string(count) + "C";
  };
  return codes;
}

Glyph glyph(char ch, Look look, bool acs = false) {
  Glyph g;
  g.look = look;
  g.acs = acs;
  g.bytes[0] = ch;
  g.size = 1;
  return g;
}

constexpr Look kWhiteOnBlue{7, 1};
constexpr Look kYellowOnBlue{14, 1};

// Draws `text` from (row, column) on, each cell in `look`.
void draw(FrameWriter &writer, int row, int column, const std::string &text,
          Look look, std::string &out) {
  writer.moveTo(row, column, out);
  for (char ch : text)
    writer.put(glyph(ch, look), false, out);
}

TEST(TerminalFrameWriter, AColourGoesOutOnlyWhereItChangesAcrossFrames) {
  FrameWriter writer(wordCodes());
  std::string first;
  writer.clear(first);
  draw(writer, 0, 0, "ab", kWhiteOnBlue, first);
  draw(writer, 3, 5, "c", kWhiteOnBlue, first);
  EXPECT_EQ(first, "<normal><clear><fg7><bg1>ab\x1b[4;6Hc");

  // The next frame starts in the look the last one ended in: no reset, no
  // colour again; a change of foreground alone sends the foreground alone.
  std::string next;
  draw(writer, 5, 0, "d", kWhiteOnBlue, next);
  draw(writer, 5, 1, "e", kYellowOnBlue, next);
  draw(writer, 5, 2, "f", kWhiteOnBlue, next);
  EXPECT_EQ(next, "\x1b[6;1Hd<fg14>e<fg7>f");
}

TEST(TerminalFrameWriter, AnAttributeTakenAwayCostsOnlyWhatItMust) {
  FrameWriter writer(wordCodes());
  std::string out;
  writer.clear(out);
  Look underlined = kWhiteOnBlue;
  underlined.underline = true;
  Look bold = kWhiteOnBlue;
  bold.bold = true;
  out.clear();
  draw(writer, 0, 0, "a", underlined, out);
  draw(writer, 0, 1, "b", kWhiteOnBlue, out); // rmul ends the underline
  draw(writer, 0, 2, "c", bold, out);
  draw(writer, 0, 3, "d", kWhiteOnBlue, out); // only sgr0 ends bold
  EXPECT_EQ(out, "<ul><fg7><bg1>a<no-ul>b<bold>c<normal><fg7><bg1>d");

  // A terminal without rmul: sgr0 and the colours again.
  TerminalCodes codes = wordCodes();
  codes.noUnderline.clear();
  FrameWriter plain(codes);
  std::string second;
  plain.clear(second);
  second.clear();
  draw(plain, 0, 0, "a", underlined, second);
  draw(plain, 0, 1, "b", kWhiteOnBlue, second);
  EXPECT_EQ(second, "<ul><fg7><bg1>a<normal><fg7><bg1>b");
}

TEST(TerminalFrameWriter, EachMoveIsTheShortestThereIs) {
  FrameWriter writer(wordCodes());
  std::string out;
  writer.clear(out);
  draw(writer, 9, 70, "a", kWhiteOnBlue, out);
  struct Case {
    int row, column;
    const char *bytes;
  } cases[] = {
      {9, 71, ""},            // already there
      {9, 72, "\x1b[C"},      // one right
      {9, 76, "\x1b[4C"},     // right, shorter than the column's number
      {9, 3, "\x1b[4G"},      // back along the row
      {12, 3, "\x1b[13;4H"},  // another row
      {12, 150, "\x1b[151G"}, // the column, as short as right by 147
  };
  for (const Case &c : cases) {
    std::string move;
    const std::size_t cost = writer.moveCost(c.row, c.column);
    writer.moveTo(c.row, c.column, move);
    EXPECT_EQ(move, c.bytes) << c.row << "," << c.column;
    EXPECT_EQ(cost, move.size());
  }
  // After the rightmost column the cursor's place is not known: an
  // absolute move, even to the next cell along.
  std::string edge;
  writer.moveTo(0, 79, edge);
  writer.put(glyph('z', kWhiteOnBlue), true, edge);
  edge.clear();
  writer.moveTo(0, 80, edge);
  EXPECT_EQ(edge, "\x1b[1;81H");
}

TEST(TerminalFrameWriter,
     ForgottenStateIsSentWholeAndNormalIsLeftAsCursesTakesIt) {
  FrameWriter writer(wordCodes());
  std::string out;
  writer.clear(out);
  draw(writer, 0, 0, "q", kWhiteOnBlue, out);
  writer.put(glyph('x', kWhiteOnBlue, true), false, out);
  out.clear();
  writer.toNormal(out);
  EXPECT_EQ(out, "<normal><text>");
  out.clear();
  writer.toNormal(out);
  EXPECT_EQ(out, "") << "already normal";

  writer.forget();
  out.clear();
  draw(writer, 2, 2, "a", kWhiteOnBlue, out);
  EXPECT_EQ(out, "\x1b[3;3H<normal><text><fg7><bg1>a");
  // A cost is asked without changing what the next put sends.
  EXPECT_EQ(writer.putCost(glyph('b', kYellowOnBlue)), 1 + 6u);
  EXPECT_EQ(writer.putCost(glyph('b', kWhiteOnBlue)), 1u);
}

TEST(TerminalFrameWriter, AResetThatLeavesTheLineDrawingSetToo) {
  // xterm's sgr0 ends the alternate set as well ("\e(B\e[m").
  TerminalCodes codes = wordCodes();
  codes.normal = "<text><normal>";
  FrameWriter writer(codes);
  std::string out;
  writer.clear(out);
  Look bold = kWhiteOnBlue;
  bold.bold = true;
  out.clear();
  writer.moveTo(0, 0, out);
  writer.put(glyph('q', bold, true), false, out);
  writer.put(glyph('q', kWhiteOnBlue, true), false, out);
  EXPECT_EQ(out, "<bold><fg7><bg1><acs>q<text><normal><fg7><bg1><acs>q");
}

} // namespace
