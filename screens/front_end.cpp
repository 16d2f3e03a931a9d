#include "screens/front_end.hpp"

#include "screens/instructions.hpp"
#include "screens/title_screen.hpp"

#include <string>

namespace hb {

namespace {
const std::string &question() {
  static const std::string text = "Do you wish to see instructions?[y/n] ";
  return text;
}
} // namespace

// The title once, then the question until it is answered "n" or "N"; any
// other key, extended keys too, shows the three pages and asks again.
void runFrontEnd(GameContext &p) {
  Console &c = p.console;
  const InstructionPages &pages = instructionPages();
  c.serviceTrap();
  showTitleScreen(p);
  for (;;) {
    c.serviceTrap();
    drawSampleField(p);
    c.serviceTrap();
    c.writeLine(question());
    if (p.observer)
      p.observer->instructionsQuestionShown();
    c.serviceTrap();
    c.setQuestionAsked(true);
    readAnyKey(p);
    c.setQuestionAsked(false);
    c.serviceTrap();
    if (p.frontEndKey == "n" || p.frontEndKey == "N")
      return;

    // Page 1, over the question.
    c.serviceTrap();
    c.moveCursor(Row{10});
    for (const std::string &line : pages.page1) {
      c.serviceTrap();
      c.writeLine(line);
    }
    waitForAnyKey(p);

    // Page 2.
    c.serviceTrap();
    drawSampleField(p);
    c.writeText(pages.page2Opening[0]);
    c.writeText(pages.page2Opening[1]);
    c.writeLine(pages.page2Opening[2]);
    for (const std::string &line : pages.page2) {
      c.serviceTrap();
      c.writeLine(line);
    }
    waitForAnyKey(p);

    // Page 3.
    c.serviceTrap();
    drawSampleField(p);
    for (const std::string &line : pages.page3) {
      c.serviceTrap();
      c.writeLine(line);
    }
    waitForAnyKey(p);
  }
}

} // namespace hb
