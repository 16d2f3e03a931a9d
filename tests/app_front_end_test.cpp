// The real program in a real terminal (tmux): title, question, the three
// instruction pages, the question again, "n", and the game's first steps,
// read back from the terminal's screen.
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using hb::testing::Pane;
using hb::testing::Screen;

// The screen's row `row` (1-based) as the terminal shows it.
std::string rowOf(const Screen &screen, int row) {
  return row <= static_cast<int>(screen.size()) ? screen[row - 1] : "";
}

bool rowHas(const Pane &pane, int row, const std::string &text) {
  return rowOf(pane.screen(), row).find(text) != std::string::npos;
}

void walkThroughTheFrontEnd(const std::string &arguments) {
  Pane t(80, 25, "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=", arguments);
  ASSERT_TRUE(t.waitForText("Press any key to start"));
  t.keys("x");
  ASSERT_TRUE(t.waitForText("Do you wish to see instructions?[y/n]"));
  // The mock-up's top row, which page 1 points the player at.
  EXPECT_TRUE(rowHas(t, 1, "HULL BREAKER"));
  EXPECT_TRUE(rowHas(t, 1, "   2  35"));
  // The three pages, each opened by the key before it.
  const struct {
    const char *key, *shows;
    std::vector<std::pair<int, std::string>> rows;
  } pages[] = {
      {"y",
       "INSTRUCTIONS: Object of the game",
       {{21, "(Press any key to continue)"}}},
      {"a",
       "'down arrow' [\u2193] key.",
       {{17, "conning tower [\u2568]."}, {22, "(Press any key to continue)"}}},
      {"b",
       "You get four passes across the screen",
       {{17, "(Press any key to continue)"}}},
  };
  for (const auto &page : pages) {
    t.keys(page.key);
    ASSERT_TRUE(t.waitForText(page.shows));
    for (const auto &[row, text] : page.rows)
      EXPECT_TRUE(rowHas(t, row, text)) << page.shows;
  }
  t.keys("c");
  ASSERT_TRUE(t.waitForText("Do you wish to see instructions?[y/n]"));
  t.keys("n");
  // The game: the question and the mock-up gone (the mock-up has a
  // destroyer too), the destroyer on row 1.
  ASSERT_TRUE(t.waitFor([](const Screen &s) {
    return !Pane::contains(s, "Do you wish") && !s.empty() &&
           s[0].find("\u2550\u2567\u2550\u2248\u2248") != std::string::npos;
  }));
  EXPECT_FALSE(Pane::contains(t.screen(), "HULL BREAKER"));
}

// With sound on: where the machine has no sound device the game goes on
// silently, and nothing about sound reaches the screen.
TEST(ProgramFrontEnd, WalksIntoTheGameInColour) {
  REQUIRE_TMUX();
  walkThroughTheFrontEnd("");
}

TEST(ProgramFrontEnd, WalksIntoTheGameInMonochrome) {
  REQUIRE_TMUX();
  walkThroughTheFrontEnd("--mute --mono");
}

} // namespace
