// The terminal's answers to the program's status requests never reach
// what reads the terminal after it: the program reads away those still on
// their way before it gives the terminal back, at its end and at Ctrl-Z.
// Over a slow line an answer comes long after its request, so one is
// always on its way; a shell that got it would take it for typing.
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::Screen;

bool hasLine(const Screen &s, const std::string &line) {
  for (const std::string &shown : s)
    if (shown.find_last_not_of(' ') + 1 == line.size() &&
        shown.compare(0, line.size(), line) == 0)
      return true;
  return false;
}

// An interactive shell behind a line of 20 KB/s, the program started from
// it; `giveBack` makes the program give the terminal back to the shell.
// Then a command typed at the shell must run as typed.
void expectTheShellGetsNoAnswer(
    const std::function<void(const Pane &, int pid)> &giveBack) {
  REQUIRE_TMUX();
  if (std::system("bash --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "bash is not installed";
  const hb::testing::TempDir temp("answers");
  const std::string &d = temp.path;
  {
    Pane pane(80, 25, "", "",
              HB_SLOW_LINK " 20000 120 bash --norc --noprofile -i");
    ASSERT_TRUE(pane.waitFor([](const Screen &s) { return !s.empty(); }));
    pane.keys(quote("PS1='$ '; TERM=tmux-256color LANG=C.UTF-8 sh -c 'echo $$ "
                    "> " +
                    d + "/pid; exec " + HB_BINARY + " --mute'") +
              " Enter");
    ASSERT_TRUE(pane.waitForText("Press any key to start", 30s));
    ASSERT_TRUE(pane.waitForText("RELEASE 1.2", 30s));
    std::this_thread::sleep_for(500ms); // into the animation
    giveBack(pane, std::atoi(readFile(d + "/pid").c_str()));
    ASSERT_TRUE(pane.waitFor(
        [&](const Screen &) { return pane.format("#{alternate_on}") == "0"; },
        30s))
        << "the terminal not given back";
    // Time for anything still on the line to come.
    std::this_thread::sleep_for(1500ms);
    pane.keys(quote("echo typed-$((6*7))") + " Enter");
    EXPECT_TRUE(pane.waitFor(
        [](const Screen &s) { return hasLine(s, "typed-42"); }, 10s))
        << "the shell did not run what was typed:\n"
        << pane.tmux("capture-pane -p -t hb");
    EXPECT_FALSE(Pane::contains(pane.screen(), "command not found"));
    pane.keys("C-c");
    pane.keys(quote("kill -9 %1 2>/dev/null") + " Enter");
  }
}

TEST(ProgramTerminalAnswers, NoneReachesTheShellAfterSigterm) {
  expectTheShellGetsNoAnswer([](const Pane &, int pid) { kill(pid, SIGTERM); });
}

TEST(ProgramTerminalAnswers, NoneReachesTheShellAfterACrash) {
  expectTheShellGetsNoAnswer([](const Pane &, int pid) { kill(pid, SIGSEGV); });
}

TEST(ProgramTerminalAnswers, NoneReachesTheShellAfterCtrlZ) {
  expectTheShellGetsNoAnswer([](const Pane &pane, int) { pane.keys("C-z"); });
}

} // namespace
