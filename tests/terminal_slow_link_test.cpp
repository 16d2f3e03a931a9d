// The real program over a slow line (a pseudo-terminal read at a fixed
// rate, the terminal behind it answering the status requests): one frame
// in flight, so that a key's effect shows within the time the line needs
// for the frame on its way and the one the key brings.
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;

// A title animation frame is about 5.3 KB, the instructions question's
// screen about 2.9 KB.
constexpr double kFrameAndAnswerBytes = 8000;

TEST(ProgramOnASlowLink, AKeyShowsWithinTheFrameInFlightAndItsOwn) {
  REQUIRE_TMUX();
  for (const int rate : {2000, 20000, 100000}) {
    SCOPED_TRACE(std::to_string(rate) + " bytes a second");
    const auto link = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(kFrameAndAnswerBytes / rate));
    // The line hangs up by itself after two minutes should the test be cut
    // off, so that nothing is left behind.
    std::optional<Pane> line;
    line.emplace(80, 25, "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=", "--mute",
                 "", HB_SLOW_LINK " " + std::to_string(rate) + " 120");
    const Pane &pane = *line;
    ASSERT_TRUE(pane.waitForText("Press any key to start", 30s));
    ASSERT_TRUE(pane.waitForText("RELEASE 1.2", 30s));
    // Into the animation, past the first frames.
    std::this_thread::sleep_for(2 * link + 500ms);
    pane.keys("x");
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]", 60s));
    const auto took = std::chrono::steady_clock::now() - pressed;
    std::printf("%d bytes a second: the key showed in %lld ms\n", rate,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took)
                        .count()));
    EXPECT_LT(took, link + 100ms)
        << "the key took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms to show";
    pane.keys("n");
    EXPECT_TRUE(pane.waitFor(
        [](const hb::testing::Screen &s) {
          return !s.empty() && s[0].find(" 1  0") != std::string::npos;
        },
        30s))
        << "the game does not start";
    // The pane closing hangs up the line, and the program behind it ends.
    const int pid = pane.pid();
    line.reset();
    EXPECT_TRUE(hb::testing::endsWithin(pid, 10s))
        << "the program outlived its line";
  }
}

// A line so slow that the program's writes stall behind it (300 bytes a
// second; a SIGTSTP from outside, with no shell to stop the program, has
// it give the terminal back, take it again and draw everything anew while
// the frame before is still on its way): SIGTERM still ends it at once.
TEST(ProgramOnASlowLink, SigtermEndsTheProgramEvenWhileAWriteIsStalled) {
  REQUIRE_TMUX();
  Pane pane(80, 25, "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=", "--mute", "",
            HB_SLOW_LINK " 300 120");
  const int pid = pane.pid();
  std::this_thread::sleep_for(3s);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(pane.status(3s), 128 + SIGTERM) << "the program did not end";
}

} // namespace
