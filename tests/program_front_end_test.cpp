// The real program in a real terminal (tmux): title, question, the three
// instruction pages, the question again, "n", and the game's first steps,
// read back from the terminal's screen.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One tmux server of its own, so that nothing else on the machine is
// touched; it goes away with the test.
class Terminal {
public:
  explicit Terminal(const std::string &arguments)
      : tmux_("tmux -L hb-front-end-" + std::to_string(getpid()) + " ") {
    run(tmux_ + "kill-server 2>/dev/null");
    run(tmux_ + "new-session -d -x 80 -y 25 -s game 'env LANG=C.UTF-8 " +
        std::string(HB_BINARY) + " " + arguments + "; sleep 5'");
  }
  ~Terminal() { run(tmux_ + "kill-server 2>/dev/null"); }

  std::string screen() { return run(tmux_ + "capture-pane -p -t game"); }
  void send(const std::string &key) {
    run(tmux_ + "send-keys -t game -l '" + key + "'");
  }
  // Polls the pane until it shows `text`; false after the timeout.
  bool waitFor(const std::string &text,
               std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

private:
  std::string tmux_;
};

// The screen's row `row` (1-based) as the terminal shows it.
std::string rowOf(const std::string &screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = screen.find('\n', start);
    if (start != std::string::npos)
      ++start;
  }
  if (start == std::string::npos)
    return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

void walkThroughTheFrontEnd(const std::string &arguments, bool mono) {
  Terminal t(arguments);
  ASSERT_TRUE(t.waitFor("Press any key to start")) << t.screen();
  t.send("x");
  ASSERT_TRUE(t.waitFor("Do you wish to see instructions?[y/n]")) << t.screen();
  // The mock-up's top row is foreground 1 on background 1: hidden in
  // colour, underlined on a monochrome display.
  if (mono) {
    EXPECT_NE(rowOf(t.screen(), 1).find("HULL BREAKER"), std::string::npos);
  }
  t.send("y");
  ASSERT_TRUE(t.waitFor("INSTRUCTIONS: Object of the game")) << t.screen();
  EXPECT_NE(rowOf(t.screen(), 21).find("(Press any key to continue)"),
            std::string::npos);
  t.send("a");
  ASSERT_TRUE(t.waitFor("'down arrow' [\u2193] key.")) << t.screen();
  EXPECT_NE(rowOf(t.screen(), 17).find("conning tower [\u2568]."),
            std::string::npos);
  EXPECT_NE(rowOf(t.screen(), 22).find("(Press any key to continue)"),
            std::string::npos);
  t.send("b");
  ASSERT_TRUE(t.waitFor("You get four passes across the screen")) << t.screen();
  EXPECT_NE(rowOf(t.screen(), 17).find("(Press any key to continue)"),
            std::string::npos);
  t.send("c");
  ASSERT_TRUE(t.waitFor("Do you wish to see instructions?[y/n]")) << t.screen();
  t.send("n");
  // The game: the destroyer on row 1, the question gone.
  ASSERT_TRUE(t.waitFor("\u2550\u2567\u2550\u2248\u2248")) << t.screen();
  const std::string game = t.screen();
  EXPECT_EQ(game.find("Do you wish"), std::string::npos) << game;
  EXPECT_EQ(game.find("HULL BREAKER"), std::string::npos) << game;
}

TEST(ProgramFrontEnd, WalksIntoTheGameInColour) {
  if (!haveTmux())
    GTEST_SKIP() << "tmux is not installed";
  walkThroughTheFrontEnd("--mute", false);
}

TEST(ProgramFrontEnd, WalksIntoTheGameInMonochrome) {
  if (!haveTmux())
    GTEST_SKIP() << "tmux is not installed";
  walkThroughTheFrontEnd("--mute --mono", true);
}

} // namespace
