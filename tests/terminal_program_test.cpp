// The real program in a real terminal (a tmux pane): what the player sees,
// and the terminal given back as it was however the program ends.
#include "platform/terminal/terminal_render.hpp"
#include "tests/support/press_points.hpp"
#include "tests/support/shell_helpers.hpp"
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::run;
using hb::testing::Screen;

const std::string kColourTerm =
    "TERM=tmux-256color COLORTERM= LANG=C.UTF-8 LC_ALL=";
const std::string kTitlePrompt = "Press any key to start";
const std::string kQuestion = "Do you wish to see instructions?[y/n]";
const std::string kEndLine = "score= 0  high score= 0  PLAY AGAIN [y/n]";

bool endLineAtRow1Column20(const Screen &s) {
  return !s.empty() && s[0].size() >= 19 + kEndLine.size() &&
         s[0].compare(19, kEndLine.size(), kEndLine) == 0;
}

// Title, question, "n": a game starts.
void startPlaying(const Pane &pane) {
  ASSERT_TRUE(pane.waitForText(kTitlePrompt)) << "no title screen";
  pane.keys("x");
  ASSERT_TRUE(pane.waitForText(kQuestion));
  pane.keys("n");
}

TEST(ProgramInTerminal, PlaysToTheEndQuestionAndEndsOnNWithTheTerminalBack) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm);
  startPlaying(pane);
  ASSERT_TRUE(pane.waitFor(endLineAtRow1Column20, 30s))
      << "no end-of-game line at row 1, column 20";
  pane.keys("q"); // not an answer: the question stays
  pane.keys("y");
  ASSERT_TRUE(pane.waitFor(
      [](const Screen &s) { return !endLineAtRow1Column20(s); }, 10s))
      << "y did not start another game";
  ASSERT_TRUE(pane.waitFor(endLineAtRow1Column20, 30s)) << "no second end";
  pane.keys("n");
  EXPECT_EQ(pane.status(), 0);
  pane.expectRestored();
}

// The write calls a process has made so far (the kernel's count).
long writeCalls(int pid) {
  const std::string io = readFile("/proc/" + std::to_string(pid) + "/io");
  const std::size_t at = io.find("syscw: ");
  return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
}

// A frame goes out in one write, the status request that ends it included:
// the title's animation, some 42 frames a second of many changed cells, in
// no more writes than frames (the frames counted by their requests in what
// reached the terminal). One write a cursor move was well over a thousand a
// second, and curses' buffer filled a few times a frame.
TEST(ProgramInTerminal, TheTitleGoesOutInOneWriteAFrame) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm, "--mute");
  ASSERT_TRUE(pane.waitForText(kTitlePrompt, 10s));
  char dir[] = "/tmp/hb-title-writes-XXXXXX";
  const std::string d = mkdtemp(dir);
  const std::string sent = d + "/sent";
  pane.tmux("pipe-pane -O -t hb " + quote("cat >> " + quote(sent)));
  std::this_thread::sleep_for(300ms);
  const auto requests = [&] {
    const std::string bytes = readFile(sent);
    long n = 0;
    for (std::size_t at = bytes.find("\x1b[5n"); at != std::string::npos;
         at = bytes.find("\x1b[5n", at + 1))
      ++n;
    return n;
  };
  const int pid = pane.pid();
  const long before = writeCalls(pid);
  const long framesBefore = requests();
  ASSERT_GE(before, 0) << "no write count in /proc/" << pid << "/io";
  std::this_thread::sleep_for(2s);
  const long writes = writeCalls(pid) - before;
  // What the terminal has read by now, which may lag the writes a little.
  std::this_thread::sleep_for(200ms);
  const long frames = requests() - framesBefore;
  EXPECT_GT(frames, 20) << "the title stood still";
  EXPECT_LE(writes, frames + 3)
      << writes << " writes for " << frames << " frames";
  pane.keys("C-c");
  pane.keys("C-c");
  EXPECT_EQ(pane.status(), 0);
  std::system(("rm -rf " + quote(d)).c_str());
}

// SIGTERM at each moment of a run gives the terminal back and ends the
// program by that signal.
TEST(ProgramInTerminal, SigtermAtTitleInPlayInHitEffectAndAtTheEndQuestion) {
  REQUIRE_TMUX();
  struct Moment {
    const char *name;
    std::function<bool(const Pane &)> reach;
  };
  const Moment moments[] = {
      {"title", [](const Pane &p) { return p.waitForText(kTitlePrompt); }},
      {"in play",
       [](const Pane &p) {
         startPlaying(p);
         // The status row shows the pass number once the game runs.
         return p.waitFor([](const Screen &s) {
           return !s.empty() && s[0].find(" 1  0") != std::string::npos;
         });
       }},
      {"in a hit effect",
       [](const Pane &p) {
         startPlaying(p);
         // Charges until one strikes: the explosion shows its words.
         const auto exploding = [](const Screen &s) {
           return Pane::contains(s, "BOOM!") || Pane::contains(s, "boom!") ||
                  Pane::contains(s, "B00M!");
         };
         const auto end = std::chrono::steady_clock::now() + 60s;
         while (std::chrono::steady_clock::now() < end) {
           p.keys("Down");
           if (p.waitFor(exploding, 60ms))
             return true;
           if (endLineAtRow1Column20(p.screen()) ||
               Pane::contains(p.screen(), "PLAY AGAIN"))
             p.keys("y");
         }
         return false;
       }},
      {"at the end question",
       [](const Pane &p) {
         startPlaying(p);
         return p.waitFor(endLineAtRow1Column20, 30s);
       }},
  };
  for (const Moment &moment : moments) {
    SCOPED_TRACE(moment.name);
    Pane pane(80, 25, kColourTerm, "--mute --pace 30");
    ASSERT_TRUE(moment.reach(pane)) << "did not reach the moment";
    ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
    EXPECT_EQ(pane.status(), 128 + SIGTERM);
    pane.expectRestored();
  }
}

// Every signal whose default action ends the process, with a core dump or
// without: the terminal is given back, and the exit status names the signal.
// (All but SIGXFSZ, which the program ignores, so that a write past the
// file size limit fails and is reported instead.)
TEST(ProgramInTerminal, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
  REQUIRE_TMUX();
  for (const int signal :
       {SIGSEGV, SIGABRT, SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP, SIGALRM, SIGUSR1,
        SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal);
    Pane pane(80, 25, kColourTerm);
    ASSERT_TRUE(pane.waitForText(kTitlePrompt));
    ASSERT_EQ(kill(pane.pid(), signal), 0);
    EXPECT_EQ(pane.status(), 128 + signal);
    pane.expectRestored();
  }
}

// Ctrl-Z under a shell: the shell gets the terminal as it had it, and fg
// brings the whole screen back with the keys working.
TEST(ProgramInTerminal, CtrlZSuspendsAndFgRedraws) {
  REQUIRE_TMUX();
  if (std::system("bash --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "bash is not installed";
  char dir[] = "/tmp/hb-suspend-XXXXXX";
  const std::string d = mkdtemp(dir);
  Pane pane(80, 25, kColourTerm, "", "bash --norc --noprofile -i");
  ASSERT_TRUE(pane.waitFor([](const Screen &s) { return !s.empty(); }));
  pane.keys(quote("PS1='$ '; stty -g > " + d + "/before; TERM=tmux-256color " +
                  HB_BINARY + " --mute") +
            " Enter");
  ASSERT_TRUE(pane.waitForText(kTitlePrompt));
  pane.keys("C-z");
  ASSERT_TRUE(pane.waitForText("Stopped"));
  pane.keys(quote("stty -g > " + d + "/during") + " Enter");
  ASSERT_TRUE(pane.waitFor([&](const Screen &) {
    return access((d + "/during").c_str(), F_OK) == 0;
  }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(readFile(d + "/during"), readFile(d + "/before"));
  EXPECT_EQ(pane.format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.format("#{keypad_flag}"), "0");

  pane.keys("fg Enter");
  ASSERT_TRUE(pane.waitForText(kTitlePrompt));
  EXPECT_TRUE(pane.waitForText("RELEASE 1.2"));
  EXPECT_FALSE(Pane::contains(pane.screen(), "Stopped")) << "not redrawn";
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.format("#{keypad_flag}"), "1") << "the keypad not taken again";
  pane.keys("x");
  EXPECT_TRUE(pane.waitForText(kQuestion)) << "keys do not work after fg";
  std::system(("rm -rf " + quote(d)).c_str());
}

// Two Ctrl-C in play: the program ends at once with the terminal back and
// "*Break*" after it, status 0.
TEST(ProgramInTerminal, TwoCtrlCInPlayEndTheProgram) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm, "--mute --pace 30");
  startPlaying(pane);
  ASSERT_TRUE(pane.waitFor([](const Screen &s) {
    return !s.empty() && s[0].find(" 1  0") != std::string::npos;
  }));
  pane.keys("C-c");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pane.status(0ms), -1) << "one Ctrl-C ended the game";
  pane.keys("C-c");
  EXPECT_EQ(pane.status(2s), 0);
  pane.expectRestored();
  EXPECT_TRUE(pane.waitForText("*Break*", 2s));
}

// Ctrl-S in play: the game holds, with the mark on the bottom row, until
// the next key; then it goes on and the mark is gone.
TEST(ProgramInTerminal, CtrlSPausesThePlayUntilAKey) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm, "--mute --pace 30");
  startPlaying(pane);
  ASSERT_TRUE(pane.waitFor([](const Screen &s) {
    return !s.empty() && s[0].find(" 1  0") != std::string::npos;
  }));
  pane.keys("C-s");
  ASSERT_TRUE(pane.waitFor(
      [](const Screen &s) {
        return s.size() == 25 && s[24].find("PAUSED") != std::string::npos;
      },
      2s))
      << "no mark";
  const Screen paused = pane.screen();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(pane.screen(), paused) << "the game moved while paused";
  pane.keys("a");
  EXPECT_TRUE(pane.waitFor(
      [&](const Screen &s) {
        return s.size() == 25 && s[0] != paused[0] &&
               s[24].find("PAUSED") == std::string::npos;
      },
      2s))
      << "the game did not go on, or the mark stayed";
  ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
  EXPECT_EQ(pane.status(), 128 + SIGTERM);
  pane.expectRestored();
}

// The keypad's 2 drops a charge, as the down arrow does; the main
// keyboard's 2 does not. The keypad's mode is given back with the terminal.
TEST(ProgramInTerminal, TheKeypadsTwoDropsAChargeAndTheKeypadIsGivenBack) {
  REQUIRE_TMUX();
  const auto charge = [](const Screen &s) {
    for (std::size_t row = 1; row < s.size(); ++row)
      if (s[row].find("\u00B0") != std::string::npos ||
          s[row].find("\u221E") != std::string::npos)
        return true;
    return false;
  };
  Pane pane(80, 25, kColourTerm, "--mute --pace 30");
  startPlaying(pane);
  ASSERT_TRUE(pane.waitFor([](const Screen &s) {
    return !s.empty() && s[0].find(" 1  0") != std::string::npos;
  }));
  pane.keys("2");
  EXPECT_FALSE(pane.waitFor(charge, 500ms)) << "the main keyboard's 2 dropped";
  pane.keys("KP2");
  EXPECT_TRUE(pane.waitFor(charge, 2s)) << "the keypad's 2 dropped nothing";
  pane.keys("C-c C-c");
  EXPECT_EQ(pane.status(), 0);
  pane.expectRestored();
}

// Down pressed four times 30 ms apart, and held with the key repeating
// every 33 ms: each press is served as it comes, at an input point of its
// own, though the four come within about one destroyer step (110 ms);
// waiting for the step, they would share one or two. The run checks as
// recorded.
TEST(ProgramInTerminal, QuickPressesAndAHeldKeysRepeatsEachDropACharge) {
  REQUIRE_TMUX();
  for (const auto &[presses, apart] :
       {std::pair{4, 30ms}, std::pair{10, 33ms}}) {
    SCOPED_TRACE(std::to_string(presses) + " presses");
    hb::testing::TempDir d("quick");
    const std::string replay = d.path + "/run.replay";
    Pane pane(80, 25, kColourTerm, "--mute --record " + quote(replay));
    startPlaying(pane);
    ASSERT_TRUE(pane.waitFor([](const Screen &s) {
      return !s.empty() && s[0].find(" 1  0") != std::string::npos;
    }));
    for (int n = 0; n < presses; ++n) {
      pane.keys("Down");
      std::this_thread::sleep_for(apart);
    }
    std::this_thread::sleep_for(300ms);
    pane.keys("C-c C-c");
    EXPECT_EQ(pane.status(), 0);
    const std::string text = readFile(replay);
    ASSERT_GE(hb::testing::downPressPoints(text).size(), 4u) << text;
    EXPECT_EQ(hb::testing::pointsOfFirstPresses(text, 4), 4u) << text;
    EXPECT_EQ(run(quote(HB_BINARY) + " --replay " + quote(replay) +
                  " --check > /dev/null 2>&1; echo $?"),
              "0\n");
  }
}

#ifdef HB_SHOW_KEYS
// The tool for keyboard reports says of the keypad's 2 what the game
// receives (the down arrow, scan 80), as it sets the keypad as the game
// does; the main keyboard's 2 stays a 2.
TEST(ShowKeys, TheTerminalsKeypadAsTheGameHasIt) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm, "", std::string(HB_SHOW_KEYS) + " --terminal");
  ASSERT_TRUE(pane.waitForText("Press keys", 10s));
  pane.keys("KP2");
  EXPECT_TRUE(pane.waitForText("a key without a character, scan 80", 5s))
      << "the keypad's 2 did not come as the down arrow";
  pane.keys("2");
  EXPECT_TRUE(pane.waitForText("the character '2'", 5s));
  pane.keys("C-c C-c");
}
#endif

TEST(ProgramInTerminal, HangupEndsTheProgramPromptly) {
  REQUIRE_TMUX();
  auto pane = std::make_unique<Pane>(80, 25, kColourTerm);
  ASSERT_TRUE(pane->waitForText(kTitlePrompt));
  const int pid = pane->pid();
  pane->tmux("kill-server"); // the terminal goes away under the program
  EXPECT_TRUE(hb::testing::endsWithin(pid, 5s))
      << "still running after the hangup";
}

// Started with standard error (or input, or output) closed: no descriptor
// the program opens takes its place, so the waits still wait.
TEST(ProgramInTerminal, ClosedStandardDescriptors) {
  REQUIRE_TMUX();
  {
    Pane pane(80, 25, kColourTerm, "--mute --pace 30 2>&-");
    ASSERT_TRUE(pane.waitForText(kTitlePrompt));
    pane.keys("x");
    ASSERT_TRUE(pane.waitForText(kQuestion));
    const int pid = pane.pid();
    const auto before = hb::testing::cpuTime(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(hb::testing::cpuTime(pid) - before, 100ms)
        << "busy while waiting at the question";
    pane.keys("n");
    EXPECT_TRUE(pane.waitFor([](const Screen &s) {
      return !s.empty() && s[0].find(" 1  0") != std::string::npos;
    })) << "the game does not run";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(pane.status(), 128 + SIGTERM);
    pane.expectRestored();
  }
  // Without a terminal on input or output: the one-line refusal.
  for (const char *closed : {"<&-", ">&-"}) {
    SCOPED_TRACE(closed);
    // No display either, or the program would open its window instead.
    Pane pane(80, 25,
              std::string("-u DISPLAY -u WAYLAND_DISPLAY ") + kColourTerm,
              std::string("--mute ") + closed);
    EXPECT_EQ(pane.status(), 2);
    EXPECT_TRUE(pane.waitForText("hull-breaker: standard input and output "
                                 "must be a terminal"));
  }
}

TEST(ProgramInTerminal, TooSmallTerminalShowsTheSizeAndHoldsUntilLarger) {
  REQUIRE_TMUX();
  Pane pane(60, 20, kColourTerm);
  EXPECT_TRUE(pane.waitForText(
      "HULL BREAKER needs an 80 \u00D7 25 terminal; this one is 60 \u00D7 20"))
      << pane.tmux("capture-pane -p -t hb");
  pane.tmux("resize-window -t hb -x 70 -y 30");
  EXPECT_TRUE(pane.waitForText("this one is 70 \u00D7 30"));
  EXPECT_FALSE(Pane::contains(pane.screen(), kTitlePrompt));
  pane.tmux("resize-window -t hb -x 80 -y 25");
  EXPECT_TRUE(pane.waitForText(kTitlePrompt)) << "no title after enlarging";
  EXPECT_TRUE(pane.waitForText("RELEASE 1.2"));
}

// Past 1000 x 500 the terminal is one that cannot show the game: a message
// says so, and the memory stays what the largest usable one takes, however
// large the terminal.
TEST(ProgramInTerminal, AHugeTerminalShowsItsSizeAndTakesNoMoreMemory) {
  using hb::testing::peakMemoryKb;
  REQUIRE_TMUX();
  long largestUsable = 0;
  {
    Pane pane(1000, 500, kColourTerm);
    ASSERT_TRUE(pane.waitForText(kTitlePrompt)) << "the largest one unusable";
    largestUsable = peakMemoryKb(pane.pid());
  }
  Pane pane(2000, 1000, kColourTerm);
  EXPECT_TRUE(pane.waitForText("HULL BREAKER cannot use a terminal larger "
                               "than 1000 \u00D7 500; this one is 2000 "
                               "\u00D7 1000"));
  EXPECT_FALSE(Pane::contains(pane.screen(), kTitlePrompt));
  const long huge = peakMemoryKb(pane.pid());
  EXPECT_LT(huge, largestUsable + largestUsable / 5)
      << huge << " kB at 2000 x 1000, " << largestUsable << " kB at 1000 x 500";
  pane.tmux("resize-window -t hb -x 80 -y 25");
  EXPECT_TRUE(pane.waitForText(kTitlePrompt)) << "no title once it is 80 x 25";
  EXPECT_TRUE(pane.waitForText("RELEASE 1.2"));
  pane.tmux("resize-window -t hb -x 80 -y 501");
  EXPECT_TRUE(pane.waitForText("this one is 80 \u00D7 501"));
}

// The terminal types and locales a player may have: each gives a readable
// title (and a playable game) or one clear message, in the PC's own colours
// where the terminal takes them by value, the 256-colour palette's chosen
// entries where it has that, and its own sixteen or eight otherwise.
TEST(ProgramInTerminal, EachCommonTerminalTypeShowsTheTitleInItsColours) {
  REQUIRE_TMUX();
  struct Variant {
    const char *environment;
    const char *bright; // how bright white shows, in tmux's terms
    const char *sea;    // and the blue background
  };
  const Variant playable[] = {
      {"TERM=xterm-256color COLORTERM=truecolor", "\x1b[38;2;255;255;255m",
       "\x1b[48;2;0;0;170m"},
      {"TERM=tmux-256color COLORTERM=24bit", "\x1b[38;2;255;255;255m",
       "\x1b[48;2;0;0;170m"},
      {"TERM=xterm-direct COLORTERM=", "\x1b[38;2;255;255;255m",
       "\x1b[48;2;0;0;170m"},
      {"TERM=tmux-256color COLORTERM=", "\x1b[38;5;231m", "\x1b[48;5;19m"},
      {"TERM=xterm-256color COLORTERM=", "\x1b[38;5;231m", "\x1b[48;5;19m"},
      {"TERM=xterm-16color COLORTERM=", "\x1b[97m", "\x1b[44m"},
      {"TERM=xterm COLORTERM=", "\x1b[1m", "\x1b[44m"},
      {"TERM=screen COLORTERM=", "\x1b[1m", "\x1b[44m"},
      {"TERM=linux COLORTERM=truecolor", "\x1b[1m", "\x1b[44m"},
  };
  for (const Variant &v : playable) {
    SCOPED_TRACE(v.environment);
    Pane pane(80, 25, std::string(v.environment) + " LANG=C.UTF-8 LC_ALL=");
    ASSERT_TRUE(pane.waitForText(kTitlePrompt));
    EXPECT_TRUE(pane.waitForText("RELEASE 1.2"));
    EXPECT_TRUE(pane.waitFor([&](const Screen &) {
      const std::string styled = pane.styled();
      return styled.find(v.bright) != std::string::npos &&
             styled.find(v.sea) != std::string::npos;
    })) << "bright white or the blue not shown as expected";
    pane.keys("x");
    EXPECT_TRUE(pane.waitForText(kQuestion));
  }
}

// The waterline along the top row is blanks in foreground 1, which shows
// as underlined; a terminal that cannot underline in colour (the Linux
// console: terminfo's ncv) is shown low lines there instead, and one that
// can keeps its blanks.
TEST(ProgramInTerminal, TheWaterlineShowsWhetherOrNotTheTerminalUnderlines) {
  REQUIRE_TMUX();
  const struct {
    const char *environment;
    bool lowLines;
  } terminals[] = {{"TERM=linux", true}, {"TERM=tmux-256color", false}};
  for (const auto &t : terminals) {
    SCOPED_TRACE(t.environment);
    // At the usual pace, so that the first pass stands for seconds.
    Pane pane(80, 25,
              std::string(t.environment) + " COLORTERM= LANG=C.UTF-8 LC_ALL=",
              "--mute");
    ASSERT_TRUE(pane.waitForText(kTitlePrompt));
    pane.keys("x");
    ASSERT_TRUE(pane.waitForText(kQuestion));
    pane.keys("n");
    // In play: the status row shows the pass and the score at its end.
    ASSERT_TRUE(pane.waitFor([](const Screen &s) {
      return !s.empty() && s[0].find(" 1  0 ") != std::string::npos;
    }));
    const std::string top = pane.screen()[0];
    const auto lows = std::count(top.begin(), top.end(), '_');
    if (t.lowLines)
      EXPECT_GE(lows, 60) << top;
    else
      EXPECT_EQ(lows, 0) << top;
    const std::string styled = pane.styled();
    const std::string topStyled = styled.substr(0, styled.find('\n'));
    EXPECT_EQ(topStyled.find("\x1b[4m") != std::string::npos, !t.lowLines)
        << "underline on the top row";
  }
}

// A locale without UTF-8: the title in ASCII and line drawing, no raw bytes,
// no stand-in characters.
// Every colour a styled capture names, as "38;5;N"-like words: the
// 256-colour palette's entries as "f N" and "b N", anything else (the
// terminal's themed sixteen, colours by value) as it stands.
std::set<std::string> coloursIn(const std::string &styled) {
  std::set<std::string> found;
  for (std::size_t at = styled.find("\x1b["); at != std::string::npos;
       at = styled.find("\x1b[", at + 1)) {
    const std::size_t end = styled.find('m', at);
    if (end == std::string::npos)
      break;
    std::vector<int> p;
    std::istringstream in(styled.substr(at + 2, end - at - 2));
    for (std::string word; std::getline(in, word, ';');)
      p.push_back(word.empty() ? 0 : std::atoi(word.c_str()));
    for (std::size_t k = 0; k < p.size(); ++k) {
      if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        found.insert((p[k] == 38 ? "f " : "b ") + std::to_string(p[k + 2]));
        k += 2;
      } else if ((p[k] >= 30 && p[k] <= 37) || (p[k] >= 40 && p[k] <= 47) ||
                 (p[k] >= 90 && p[k] <= 97) || (p[k] >= 100 && p[k] <= 107) ||
                 p[k] == 38 || p[k] == 48) {
        found.insert("themed or by value: " + std::to_string(p[k]));
      }
    }
  }
  return found;
}

// With tmux-256color (and no COLORTERM) the title and the play field are
// drawn in the 256-colour palette's chosen entries only, never in the
// terminal's themed sixteen: the sea is the blue of the cube.
TEST(ProgramInTerminal, With256ColoursTheCaptureShowsTheChosenCubeEntries) {
  REQUIRE_TMUX();
  using hb::platform::ColourDepth;
  using hb::platform::terminalColour;
  std::set<std::string> chosen;
  for (int pc = 0; pc < 16; ++pc) {
    chosen.insert("f " + std::to_string(terminalColour(pc, ColourDepth::cube)));
    chosen.insert("b " + std::to_string(terminalColour(pc, ColourDepth::cube)));
  }
  const std::string sea =
      "b " + std::to_string(terminalColour(1, ColourDepth::cube));
  Pane pane(80, 25, kColourTerm, "--mute --pace 30");
  const auto onlyChosen = [&](const std::string &where) {
    const std::set<std::string> shown = coloursIn(pane.styled());
    EXPECT_TRUE(shown.contains(sea)) << where << ": no sea blue";
    for (const std::string &colour : shown)
      EXPECT_TRUE(chosen.contains(colour)) << where << ": " << colour;
  };
  ASSERT_TRUE(pane.waitForText("RELEASE 1.2"));
  onlyChosen("title");
  pane.keys("x");
  ASSERT_TRUE(pane.waitForText(kQuestion));
  pane.keys("n");
  ASSERT_TRUE(pane.waitFor([](const Screen &s) {
    return !s.empty() && s[0].find(" 1  0") != std::string::npos;
  }));
  onlyChosen("play");
  pane.keys("C-c C-c");
  EXPECT_EQ(pane.status(), 0);
  pane.expectRestored();
}

TEST(ProgramInTerminal, ALocaleWithoutUtf8ShowsAsciiAndLineDrawing) {
  REQUIRE_TMUX();
  for (const char *environment :
       {"TERM=tmux-256color LANG=C LC_ALL=C", "TERM=xterm LC_ALL=POSIX"}) {
    SCOPED_TRACE(environment);
    Pane pane(80, 25, environment);
    ASSERT_TRUE(pane.waitForText(kTitlePrompt));
    const Screen s = pane.screen();
    for (const std::string &line : s)
      for (const char ch : line)
        ASSERT_TRUE(ch >= 32 && ch < 127) << "not printable ASCII: " << line;
    // Line drawing goes through the terminal's alternate character set
    // (shift out ... shift in), and only line-drawing letters go there.
    const std::string styled = pane.styled();
    EXPECT_NE(styled.find('\x0e'), std::string::npos) << "no line drawing";
    bool alternate = false;
    for (std::size_t i = 0; i < styled.size(); ++i) {
      const char ch = styled[i];
      if (ch == '\x1b') { // skip an escape sequence: ESC [ ... final
        while (i + 1 < styled.size() &&
               !std::isalpha(static_cast<unsigned char>(styled[++i])))
          ;
        continue;
      }
      if (ch == '\x0e' || ch == '\x0f') {
        alternate = ch == '\x0e';
        continue;
      }
      if (alternate && ch != ' ' && ch != '\n') {
        EXPECT_NE(std::string("jklmnqtuvwx").find(ch), std::string::npos)
            << "not a line in the alternate set: " << ch;
      }
    }
    EXPECT_TRUE(pane.waitForText("RELEASE 1.2"));
    EXPECT_TRUE(Pane::contains(s, "%%") || Pane::contains(s, "::"))
        << "the banner's shades are missing";
    pane.keys("x");
    EXPECT_TRUE(pane.waitForText(kQuestion));
  }
}

// No way to draw a screen: one message, exit status 2, terminal as it was.
TEST(ProgramInTerminal, ATerminalTypeThatCannotDrawIsOneMessageAndStatus2) {
  REQUIRE_TMUX();
  for (const char *environment :
       {"TERM=dumb LANG=C.UTF-8", "TERM=no-such-terminal LANG=C.UTF-8"}) {
    SCOPED_TRACE(environment);
    Pane pane(80, 25, environment);
    EXPECT_EQ(pane.status(), 2);
    EXPECT_TRUE(pane.waitForText("hull-breaker: "));
    pane.expectRestored();
  }
}

TEST(ProgramInTerminal, NotATerminalIsOneLineOnStderrAndStatus2) {
  const std::string command = std::string("cd /tmp && env -u DISPLAY -u "
                                          "WAYLAND_DISPLAY ") +
                              quote(HB_BINARY) +
                              " --mute < /dev/null 2> /tmp/hb-notty-" +
                              std::to_string(getpid()) + " > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string path = "/tmp/hb-notty-" + std::to_string(getpid());
  const std::string err = readFile(path);
  std::remove(path.c_str());
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << "drew on the terminal";
}

} // namespace
