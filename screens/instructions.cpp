/*
 * Holds the text of the three instruction pages and draws the sample playing field they are shown
 * under. The front end draws the field, writes a page's lines below it, then calls waitForAnyKey,
 * which adds the prompt and reads a key through readAnyKey. That key lands in p.frontEndKey, the
 * same field the front end reads for the answer to its own question.
 */
#include "screens/instructions.hpp"

#include "pc/cp437.hpp"

namespace hb {

namespace {
const std::string &continueLine() {
  static const std::string text = "              (Press any key to continue)";
  return text;
}
} // namespace

const InstructionPages &instructionPages() {
  // Built on the first call and kept, so callers may hold the reference. The three parts of
  // page2Opening make up one screen line, with the arrow's character given as a raw byte between
  // two pieces of text; the front end ends the line only after the third.
  static const InstructionPages pages = {
      .page1 =
          {
              pcText(
                  "INSTRUCTIONS: Object of the game is to drop hull breakers "
                  "from the destroyer"),
              pcText(
                  "at the top of the screen, and hit the submarines scattered "
                  "below."),
              pcText(""),
              pcText(
                  "The destroyer is above the waterline and moves toward the "
                  "left. When it"),
              pcText(
                  "passes off the left side of the screen, it reappears on the "
                  "right. The '2' at"),
              pcText("the top right tells what pass your on. The other number, "
                     "where the '35' is,"),
              pcText("is your current score."),
              pcText(""),
              pcText("There are 4 subs. While you move left, they move right, "
                     "except one of them,"),
              pcText("which is always stationary."),
          },
      .page2Opening =
          {
              pcText("You drop a hull breaker by pressing the 'down arrow' ["),
              std::string(1, '\x19'),
              pcText("] key."),
          },
      .page2 =
          {
              pcText(
                  "You can only drop 4 hull breakers at a time. That is, if 4 "
                  "of them are"),
              pcText(
                  "currently floating down, you have to wait for one of them "
                  "to hit a sub or"),
              pcText(
                  "reach the bottom of the screen before you will be able to "
                  "drop another - so"),
              pcText("it's important to plan your drops carefully."),
              pcText(""),
              pcText(
                  "Scoring - the deeper the sub, the more points you get when "
                  "you hit it."),
              pcText("You get double points if you get a direct hit on the "
                     "conning tower [╨]."),
              pcText(""),
              pcText("When a sub is hit, it will reappear at some random "
                     "location. Sometimes subs"),
              pcText("overlap - this gives you a chance to hit two with one "
                     "charge."),
          },
      .page3 =
          {
              pcText(
                  "You get four passes across the screen with your destroyer. "
                  "On the last"),
              pcText(
                  "pass, a '[' will appear at the upper left to alert you. If "
                  "you manage to "),
              pcText(
                  "accumulate at least 200 points before the destroyer reaches "
                  "the '[', the '['"),
              pcText(
                  "will disappear and you will get a bonus pass. You may earn "
                  "additional bonus"),
              pcText("passes, but it gets harder and harder. Whenever you fall "
                     "behind the points"),
              pcText("needed for an additional pass, the '[' will reappear."),
          },
  };
  return pages;
}

void drawSampleField(GameContext &p) {
  Console &c = p.console;
  const SpriteSet &s = p.sprites;
  c.serviceTrap();
  c.setColor(7);
  c.serviceTrap();
  c.clearScreen();
  c.serviceTrap();
  c.setColor(1);
  c.serviceTrap();
  // The blanks go down first, and the cursor then returns to column 1 to write the top line's
  // texts over them; in the other order they would wipe the texts out.
  c.writeBlanks(79);
  c.serviceTrap();
  c.moveCursor(1, 1);
  c.writeText("[");
  c.serviceTrap();
  c.moveCursor(Column{20});
  c.writeText("HULL BREAKER");
  c.serviceTrap();
  c.moveCursor(Column{60});
  c.writeText(s.shipGlyph);
  // Page 1 explains this '2' as the pass and '35' as the score, so the sample and that text must
  // change together.
  c.writeLine("   2  35");
  c.serviceTrap();
  // Also the color the caller's text is written in, as the front end sets none itself.
  c.setColor(7);
  c.serviceTrap();
  c.moveCursor(8, 6);
  c.writeLine(s.subGlyph);
  c.serviceTrap();
  c.moveCursor(5, 42);
  c.writeLine(s.subGlyph);
  c.serviceTrap();
  c.moveCursor(4, 30);
  c.writeLine(s.bubbleGlyph);
  c.serviceTrap();
  c.moveCursor(7, 58);
  c.writeLine(s.bubbleGlyph);
  c.serviceTrap();
  // The question and pages 2 and 3 start here, on row 10. Page 1 is written without a redraw, so
  // the front end moves back to this row itself.
  c.moveCursor(10, 1);
}

// The key is not looked at.
void waitForAnyKey(GameContext &p) {
  Console &c = p.console;
  c.serviceTrap();
  c.writeLine("");
  c.serviceTrap();
  c.writeLine(continueLine());
  // Told once the page and its prompt are both written, but before the wait for a key begins.
  if (p.observer)
    p.observer->instructionPageShown();
  c.serviceTrap();
  readAnyKey(p);
}

void readAnyKey(GameContext &p) {
  Console &c = p.console;
  // Reads before testing, because the field still holds the previous key. If "n" was pressed to
  // leave page 3, a test made first would take it as the answer to the question asked next and end
  // the front end. An empty result means no key yet, so it polls again.
  do {
    c.serviceTrap();
    p.frontEndKey = c.readKey();
  } while (p.frontEndKey.empty());
}

} // namespace hb
