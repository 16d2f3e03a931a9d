// Recording and replaying with the real program: a game recorded in a real
// terminal (a tmux pane) shows again as it was seen and checks headless;
// replay files that cannot be written or read are one line and status 2.
#include "replay/replay_file.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using hb::testing::expectOneErrorLine;
using hb::testing::Outcome;
using hb::testing::Pane;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::run;
using hb::testing::runProgram;
using hb::testing::Screen;

const std::string kColourTerm = "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=";
const std::string kKept = HB_TEST_SOURCE_DIR "/data/replays/";

// A folder of its own for each test's files.
struct TempDir : hb::testing::TempDir {
  TempDir() : hb::testing::TempDir("replay") {}
};

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ProgramReplay, ARecordFileThatCannotBeWrittenIsOneLineBeforeTheGame) {
  TempDir d;
  const std::string kept = d.path + "/kept.replay";
  writeFile(kept, "a game worth keeping\n");
  expectOneErrorLine(runProgram("--record " + quote(kept)),
                     "exists; give --force");
  expectOneErrorLine(runProgram("--record " + quote(d.path + "/no/such.r")),
                     "cannot write the replay file");
  expectOneErrorLine(runProgram("--record " + quote(d.path)),
                     "cannot write the replay file");
  expectOneErrorLine(runProgram("--record /proc/version --force"),
                     "no temporary file can be made in '/proc': ");
  // With --force the file is taken, but left as it was when the game does
  // not start (here: no terminal).
  expectOneErrorLine(runProgram("--force --record " + quote(kept)),
                     "must be a terminal");
  EXPECT_EQ(readFile(kept), "a game worth keeping\n");
  expectOneErrorLine(runProgram("--record " + quote(d.path + "/new.replay")),
                     "must be a terminal");
  EXPECT_NE(access((d.path + "/new.replay").c_str(), F_OK), 0)
      << "a file the program created stayed behind";
}

TEST(ProgramReplay, CheckPrintsALinePerGameOrTheFirstDivergence) {
  const Outcome good = runProgram(
      "--replay " + quote(kKept + "two-games-typed-ahead.replay") + " --check");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_TRUE(good.err.empty()) << good.err;
  const std::string line =
      R"(game [0-9]+: score [0-9]+, high score [0-9]+, screen [0-9a-f]{16}\n)";
  EXPECT_TRUE(std::regex_match(good.out, std::regex("(" + line + "){2}")))
      << good.out;

  // The same file with one checkpoint's score changed.
  TempDir d;
  std::string text = readFile(kKept + "two-games-typed-ahead.replay");
  const std::size_t at = text.find(" pass 2 score ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t digits = at + std::string(" pass 2 score ").size();
  text.insert(digits, "1");
  const std::string changed = d.path + "/changed.replay";
  writeFile(changed, text);
  const Outcome bad = runProgram("--replay " + quote(changed) + " --check");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
  const int lineNumber =
      static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
  EXPECT_NE(bad.err.find(changed + ": line " + std::to_string(lineNumber) +
                         ": the recording has \"pass 2 score 1"),
            std::string::npos)
      << bad.err;

  // Not a replay at all: status 2, nothing played.
  writeFile(changed, "#!/bin/sh\necho hello\n");
  expectOneErrorLine(runProgram("--replay " + quote(changed) + " --check"),
                     changed + ": line 1: not a HULL BREAKER replay");
  expectOneErrorLine(runProgram("--replay " + quote(changed)),
                     "line 1: not a HULL BREAKER replay");
  expectOneErrorLine(runProgram("--replay " + quote(d.path + "/none")),
                     "cannot read the replay file");
}

// The pass and score the status row shows, as "pass score", when the
// destroyer does not cover it.
std::string status(const Screen &s) {
  static const std::regex at(R"(([0-9]+) +([0-9]+) *$)");
  std::smatch m;
  if (s.empty() || !std::regex_search(s[0], m, at))
    return {};
  return m[1].str() + " " + m[2].str();
}

bool endLine(const Screen &s) { return Pane::contains(s, "PLAY AGAIN [y/n]"); }

// Every pass and score the status row showed until the end-of-game line,
// each once, and then that screen with its colours.
struct Seen {
  std::vector<std::string> statuses;
  std::string endScreen;
  // From the game's first step to its end-of-game line.
  std::chrono::duration<double> took{};
};

void watchUntilTheEndLine(const Pane &pane, Seen &seen,
                          const std::function<void()> &meanwhile = {}) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  std::chrono::steady_clock::time_point first;
  while (std::chrono::steady_clock::now() < until) {
    const Screen s = pane.screen();
    if (endLine(s)) {
      seen.endScreen = pane.styled();
      seen.took = std::chrono::steady_clock::now() - first;
      return;
    }
    // From the first step of the game on (the instructions question shows
    // a sample status row of its own).
    const std::string now = status(s);
    const bool playing = !seen.statuses.empty() || now == "1 0";
    if (seen.statuses.empty() && now == "1 0")
      first = std::chrono::steady_clock::now();
    if (playing && (seen.statuses.empty() || seen.statuses.back() != now) &&
        !now.empty())
      seen.statuses.push_back(now);
    if (meanwhile)
      meanwhile();
    std::this_thread::sleep_for(10ms);
  }
  FAIL() << "no end-of-game line";
}

TEST(ProgramReplay, AGameRecordedInTheTerminalShowsAgainAsSeenAndChecks) {
  REQUIRE_TMUX();
  TempDir d;
  const std::string file = d.path + "/game.replay";
  Seen played, replayed;
  {
    Pane pane(80, 25, kColourTerm, "--mute --pace 20 --record " + quote(file));
    ASSERT_TRUE(pane.waitForText("Press any key to start"));
    pane.keys("x");
    ASSERT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]"));
    pane.keys("n");
    // Charges until the first hit shows, then none: a short game.
    int polls = 0;
    watchUntilTheEndLine(pane, played, [&] {
      const bool scored =
          !played.statuses.empty() && !played.statuses.back().ends_with(" 0");
      if (!scored && ++polls % 10 == 0)
        pane.keys("Down");
    });
    std::this_thread::sleep_for(500ms);
    pane.keys("n");
    EXPECT_EQ(pane.status(), 0);
  }
  ASSERT_GE(played.statuses.size(), 4u);
  EXPECT_FALSE(played.statuses.back().ends_with(" 0")) << "the game had no hit";

  const Outcome check = runProgram("--replay " + quote(file) + " --check");
  EXPECT_EQ(check.status, 0) << check.err << readFile(file);
  EXPECT_TRUE(check.out.starts_with("game 1: score ")) << check.out;

  {
    Pane pane(80, 25, kColourTerm, "--mute --replay " + quote(file));
    watchUntilTheEndLine(pane, replayed);
    EXPECT_EQ(pane.status(20s), 0) << "the replay did not end by itself";
    pane.expectRestored();
  }
  EXPECT_EQ(replayed.statuses, played.statuses);
  EXPECT_EQ(replayed.endScreen, played.endScreen);
  // At the pace it was recorded at.
  const double ratio = replayed.took / played.took;
  EXPECT_GT(ratio, 0.8) << played.took.count() << " s played";
  EXPECT_LT(ratio, 1.25) << played.took.count() << " s played";
}

// --pace shows a replay at another pace, and the same game comes out: here
// a scoreless game recorded at two clock ticks a step, 304 steps, at 10 ms
// a step. Its last answer was typed at once, so the program ends as soon as
// its end-of-game line stands.
TEST(ProgramReplay, AReplayGoesAtThePaceGiven) {
  REQUIRE_TMUX();
  const std::string file = kKept + "scoreless.replay";
  ASSERT_NE(readFile(file).find("\npace 109850664ns\n"), std::string::npos);
  Pane pane(80, 25, kColourTerm, "--mute --pace 10 --replay " + quote(file));
  ASSERT_TRUE(
      pane.waitFor([](const Screen &s) { return status(s) == "1 0"; }, 20s));
  const auto first = std::chrono::steady_clock::now();
  std::vector<std::string> statuses{"1 0"};
  while (pane.status(0ms) == -1 &&
         std::chrono::steady_clock::now() - first < 60s) {
    const std::string now = status(pane.screen());
    if (!now.empty() && now != statuses.back())
      statuses.push_back(now);
    std::this_thread::sleep_for(10ms);
  }
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - first;
  EXPECT_EQ(pane.status(0ms), 0) << "the replay did not end by itself";
  pane.expectRestored();
  EXPECT_EQ(statuses, (std::vector<std::string>{"1 0", "2 0", "3 0", "4 0"}));
  // Near 303 pauses of 10 ms (the screen is read every 10 ms or so), far
  // from the 33 s of the recorded pace.
  EXPECT_GT(took.count(), 303 * 0.010 * 0.8);
  EXPECT_LT(took.count(), 303 * 0.110 / 2);
}

// Starts a recorded game in the pane and waits until it is under way.
void startRecordedGame(const Pane &pane) {
  ASSERT_TRUE(pane.waitForText("Press any key to start"));
  pane.keys("x");
  ASSERT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]"));
  pane.keys("n Down");
  ASSERT_TRUE(pane.waitFor(
      [](const Screen &s) { return status(s).starts_with("1 "); }));
}

// However a recorded run ends, the replay is written once the terminal is
// back, ends as the run did, and checks.
TEST(ProgramReplay, ARunEndedByABreakOrASignalIsRecordedAndChecks) {
  REQUIRE_TMUX();
  struct Way {
    const char *name;
    std::function<void(const Pane &)> end;
    std::string endLine;
    long breaks; // recorded
    const char *pace = "10";
  } ways[] = {
      {"Ctrl-C twice", [](const Pane &p) { p.keys("C-c C-c"); }, " end break\n",
       2},
      // Once: the next hit's sound takes the break and ends the game. At a
      // slower pace, so that on a loaded machine, where each key takes a
      // while to arrive, the game does not end before a charge has hit.
      {"*Break*",
       [](const Pane &p) {
         p.keys("C-c");
         for (int i = 0; i < 200 && p.status(300ms) == -1; ++i)
           p.keys("Down");
       },
       " end break\n", 1, "100"},
      {"SIGTERM", [](const Pane &p) { kill(p.pid(), SIGTERM); },
       " end signal 15\n", 0},
      {"SIGHUP", [](const Pane &p) { kill(p.pid(), SIGHUP); }, " end closed\n",
       0},
      // A crash: the end line is written as the program dies.
      {"SIGSEGV", [](const Pane &p) { kill(p.pid(), SIGSEGV); },
       " end crashed signal " + std::to_string(SIGSEGV) + "\n", 0},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    TempDir d;
    const std::string file = d.path + "/run.replay";
    {
      Pane pane(80, 25, kColourTerm,
                "--mute --pace " + std::string(way.pace) + " --record " +
                    quote(file));
      ASSERT_NO_FATAL_FAILURE(startRecordedGame(pane));
      way.end(pane);
      EXPECT_NE(pane.status(), -1) << "the program did not end";
      pane.expectRestored();
    }
    const std::string text = readFile(file);
    EXPECT_TRUE(text.ends_with(way.endLine)) << text;
    long breaks = 0;
    std::istringstream lines(text);
    static const std::regex breakLine("[0-9]+ break");
    for (std::string line; std::getline(lines, line);)
      breaks += std::regex_match(line, breakLine) ? 1 : 0;
    EXPECT_EQ(breaks, way.breaks) << text;
    const Outcome check = runProgram("--replay " + quote(file) + " --check");
    EXPECT_EQ(check.status, 0) << check.err << text;
    EXPECT_TRUE(check.out.starts_with("game 1 (broken off): score "))
        << check.out;
    const bool crashed = way.endLine.find("crashed") != std::string::npos;
    EXPECT_EQ(check.out.find("\nthe recorded run crashed at input point ") !=
                  std::string::npos,
              crashed)
        << check.out;
  }
}

// SIGKILL leaves no way to end the file: the run so far stays beside the
// target, named after it and the process, and the target is not made.
TEST(ProgramReplay, AfterSigkillTheRunSoFarStaysBesideTheTarget) {
  REQUIRE_TMUX();
  TempDir d;
  const std::string file = d.path + "/run.replay";
  int pid = 0;
  {
    Pane pane(80, 25, kColourTerm, "--mute --pace 10 --record " + quote(file));
    startRecordedGame(pane);
    pid = pane.pid();
    kill(pid, SIGKILL);
    EXPECT_EQ(pane.status(), 128 + SIGKILL);
  }
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  const std::string partial =
      readFile(file + ".partial-" + std::to_string(pid));
  EXPECT_TRUE(partial.starts_with(
      "hull-breaker replay " + std::to_string(hb::kReplayFormatVersion) + "\n"))
      << partial;
  EXPECT_NE(partial.find(" key down\n"), std::string::npos) << partial;
}

// The disk is full (here: a file size limit) while the game goes on: the
// end says so, the status is not 0, and the good replay that was there is
// kept, with nothing left beside it. The limit is reached at the start or
// in the middle of the run, with SIGXFSZ ignored by the caller or not: the
// program ignores it itself, so that it never dies of it with a torn file
// and no word.
TEST(ProgramReplay, ARecordingThatCannotBeWrittenKeepsTheOldFile) {
  REQUIRE_TMUX();
  for (const std::string limit :
       {"sh -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$@\"' sh",
        "prlimit --fsize=40 --", "prlimit --fsize=1000 --"}) {
    SCOPED_TRACE(limit);
    TempDir d;
    const std::string file = d.path + "/run.replay";
    const std::string good = readFile(kKept + "scoreless.replay");
    writeFile(file, good);
    Pane pane(80, 25, kColourTerm,
              "--mute --pace 10 --force --record " + quote(file), "", limit);
    startRecordedGame(pane);
    // Enough entries to pass the larger limit.
    for (int n = 0; n < 150; ++n)
      pane.keys("x");
    pane.keys("C-c C-c");
    EXPECT_EQ(pane.status(), 1);
    EXPECT_TRUE(pane.waitForText("could not write the replay file '" + file));
    EXPECT_TRUE(pane.waitForText("File too large"));
    EXPECT_EQ(readFile(file), good);
    EXPECT_EQ(run("ls -A " + quote(d.path)), "run.replay\n");
  }
}

// Two runs recording to one file at once: each writes its own partial
// file and the one that ends last takes the name whole; never a mixture.
TEST(ProgramReplay, TwoRunsRecordingToOneFileDoNotMix) {
  REQUIRE_TMUX();
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    TempDir d;
    const std::string file = d.path + "/run.replay";
    {
      Pane one(80, 25, kColourTerm,
               "--mute --pace 10 --force --record " + quote(file));
      Pane two(80, 25, kColourTerm,
               "--mute --pace 10 --force --record " + quote(file));
      startRecordedGame(one);
      startRecordedGame(two);
      kill(one.pid(), SIGTERM);
      kill(two.pid(), SIGTERM);
      EXPECT_EQ(one.status(), 128 + SIGTERM);
      EXPECT_EQ(two.status(), 128 + SIGTERM);
    }
    const std::string text = readFile(file);
    EXPECT_TRUE(text.ends_with(" end signal 15\n")) << text;
    const Outcome check = runProgram("--replay " + quote(file) + " --check");
    EXPECT_EQ(check.status, 0) << check.err << text;
    EXPECT_EQ(run("ls -A " + quote(d.path)), "run.replay\n");
  }
}

// The largest memory the program took, in bytes, run with `arguments`.
// GNU time runs it and tells its peak: a child forked from this test
// process would count the test's own pages, copied at the fork, as the
// program's (the kernel keeps the larger peak across the exec).
long peakMemory(const std::vector<std::string> &arguments) {
  TempDir d;
  const std::string peak = d.path + "/peak";
  std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peak,
                                 HB_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    // Under AddressSanitizer, freed memory is held back a while to catch
    // its use after free: that is the sanitizer's, not the program's.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string kilobytes = readFile(peak);
  EXPECT_FALSE(kilobytes.empty()) << "no peak from /usr/bin/time";
  return std::atol(kilobytes.c_str()) * 1024L;
}

long checkMemory(const std::string &file) {
  return peakMemory({"--replay", file, "--check"});
}

// A replay file of a key at every input point, of at least `bytes` bytes:
// its size and its number of lines. Its text is not kept, so that the test
// itself stays small while it measures the program (a child forked from it
// counts the test's memory as its own until it runs the program).
struct LongReplay {
  long bytes;
  long lines;
};
LongReplay writeLongReplay(const std::string &path, std::size_t bytes) {
  std::string text = "hull-breaker replay 1\nprogram 1.2.0\npace "
                     "50000000ns\nseed 10:00:06.00\n";
  std::uint64_t point = 1;
  while (text.size() < bytes)
    text += std::to_string(point++) + " key x\n";
  text += std::to_string(point) + " end normal\n";
  writeFile(path, text);
  return {static_cast<long>(text.size()),
          static_cast<long>(std::count(text.begin(), text.end(), '\n'))};
}

// A long replay file is checked an entry at a time: the check takes a
// small multiple of the file's size on top of what a short one takes, and
// goes through to its last line (here the end does not come where it was
// recorded: a key at every point is more than the program reads).
TEST(ProgramReplay, ALongReplayIsCheckedInLittleMoreRoomThanItsFile) {
  TempDir d;
  const std::string big = d.path + "/long.replay";
  const LongReplay text = writeLongReplay(big, 12'000'000);
  const long small = checkMemory(kKept + "scoreless.replay");
  const long large = checkMemory(big);
  EXPECT_LT(large - small, 3 * text.bytes)
      << large / 1024 << " KB for a file of " << text.bytes / 1024 << " KB; "
      << small / 1024 << " KB for a short one";
  const Outcome check = runProgram("--replay " + quote(big) + " --check");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find(": line " + std::to_string(text.lines) +
                           ": the recording has \"end normal\""),
            std::string::npos)
      << check.err;
}

// The same holds however a long replay is read: as a link (whose text is
// inflated from it), and made into a GIF. Each takes a small multiple of
// the replay's text over what a short replay takes the same way.
TEST(ProgramReplay, ALongReplayAsALinkOrAGifTakesLittleMoreRoomThanItsText) {
  TempDir d;
  const std::string big = d.path + "/long.replay";
  const LongReplay text = writeLongReplay(big, 12'000'000);
  const std::string shortFile = kKept + "scoreless.replay";
  const Outcome bigLink = runProgram("--share " + quote(big));
  const Outcome shortLink = runProgram("--share " + quote(shortFile));
  ASSERT_EQ(bigLink.status, 0) << bigLink.err;
  ASSERT_EQ(shortLink.status, 0) << shortLink.err;
  auto withoutNewline = [](std::string s) {
    s.pop_back();
    return s;
  };
  const std::string gif = d.path + "/run.gif";
  struct Way {
    std::string name;
    std::vector<std::string> large, small;
  };
  const std::vector<Way> ways{
      {"a link made", {"--share", big}, {"--share", shortFile}},
      {"a link checked",
       {"--replay", withoutNewline(bigLink.out), "--check"},
       {"--replay", withoutNewline(shortLink.out), "--check"}},
      {"a GIF of its first seconds",
       {"--replay", big, "--gif", gif, "--force", "--to", "3s"},
       {"--replay", shortFile, "--gif", gif, "--force", "--to", "3s"}},
  };
  for (const Way &way : ways) {
    const long small = peakMemory(way.small);
    const long large = peakMemory(way.large);
    EXPECT_LT(large - small, 3 * text.bytes)
        << way.name << ": " << large / 1024 << " KB for a replay of "
        << text.bytes / 1024 << " KB; " << small / 1024
        << " KB for a short one";
  }
  EXPECT_GT(readFile(gif).size(), 0u) << "no GIF was written";
}

// A file within the largest replay whose link would hold more than that
// (every entry at one input point, each "+0" a byte longer than its "0"):
// --share refuses it in one line, rather than print a link that --replay
// refuses.
TEST(ProgramReplay, ALinkTooLongForReplayIsNotMade) {
  TempDir d;
  const std::string crafted = d.path + "/crafted.replay";
  std::string text = "hull-breaker replay 2\nprogram 1.2.0\npace "
                     "50000000ns\nseed 10:00:06.00\n";
  const std::string end = "0 end normal\n";
  const std::string line = "0 key x\n";
  while (text.size() + line.size() + end.size() <= hb::kReplayMaxBytes)
    text += line;
  text += end;
  writeFile(crafted, text);
  expectOneErrorLine(runProgram("--share " + quote(crafted)),
                     "the replay is too long for a link");
}

// A long replay shown in the terminal is read an entry at a time too: once
// it shows, the program has taken a small multiple of the file's size over
// what a short replay shown the same way takes.
TEST(ProgramReplay, ALongReplayIsShownInLittleMoreRoomThanItsFile) {
  REQUIRE_TMUX();
  TempDir d;
  const std::string big = d.path + "/long.replay";
  const LongReplay text = writeLongReplay(big, 12'000'000);
  auto shownMemory = [](const std::string &file) {
    Pane pane(80, 25, kColourTerm, "--mute --replay " + quote(file));
    EXPECT_TRUE(pane.waitFor(
        [](const Screen &s) {
          return std::any_of(s.begin(), s.end(), [](const std::string &line) {
            return line.find_first_not_of(' ') != std::string::npos;
          });
        },
        60s))
        << file << " never showed";
    std::this_thread::sleep_for(500ms);
    std::stringstream status(
        readFile("/proc/" + std::to_string(pane.pid()) + "/status"));
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0)
        return std::atol(line.c_str() + 6) * 1024L;
    ADD_FAILURE() << "no peak memory for " << file;
    return 0L;
  };
  const long small = shownMemory(kKept + "scoreless.replay");
  const long large = shownMemory(big);
  EXPECT_LT(large - small, 3 * text.bytes)
      << large / 1024 << " KB for a file of " << text.bytes / 1024 << " KB; "
      << small / 1024 << " KB for a short one";
}

// A target that is not a regular file is refused before the game, at once
// (a FIFO nobody reads is never opened), with --force or without.
TEST(ProgramReplay, ARecordTargetThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir d;
  const std::string fifo = d.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &target :
       {fifo, std::string("/dev/full"), std::string("/dev/null")}) {
    for (const char *force : {"--force ", ""}) {
      SCOPED_TRACE(target + " " + force);
      const Outcome o = runProgram("--mute " + std::string(force) +
                                       "--record " + quote(target),
                                   "timeout 20 ");
      expectOneErrorLine(o, "cannot write the replay file '" + target +
                                "': not a regular file");
    }
  }
  // A link that leads nowhere, refused before the game as well.
  const std::string dangling = d.path + "/dangling";
  ASSERT_EQ(symlink("nowhere/x", dangling.c_str()), 0);
  for (const char *force : {"--force ", ""}) {
    SCOPED_TRACE(force);
    const Outcome o = runProgram("--mute " + std::string(force) + "--record " +
                                     quote(dangling),
                                 "timeout 20 ");
    expectOneErrorLine(o, "cannot write the replay file '" + dangling +
                              "': it is a link to nothing that can be "
                              "written");
  }
  EXPECT_EQ(run("ls -A " + quote(d.path)), "dangling\nfifo\n");
}

// Any key but the Pause key stops a replay. The Pause key holds it as it
// holds a game, and the key that ends the pause only ends the pause.
TEST(ProgramReplay, AKeyStopsAReplayButThePauseKeyHoldsIt) {
  REQUIRE_TMUX();
  Pane pane(80, 25, kColourTerm,
            "--mute --replay " + quote(kKept + "scoreless.replay"));
  ASSERT_TRUE(pane.waitFor([](const Screen &s) { return !status(s).empty(); }))
      << "the recorded game did not start";
  pane.keys("C-s");
  ASSERT_TRUE(pane.waitForText("PAUSED", 5s));
  const Screen held = pane.screen();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(pane.screen(), held) << "the replay went on while paused";
  pane.keys("x");
  ASSERT_TRUE(pane.waitFor(
      [&](const Screen &s) {
        return !Pane::contains(s, "PAUSED") && s != held;
      },
      5s))
      << "the replay did not go on after the pause";
  EXPECT_EQ(pane.status(200ms), -1) << "the key that ended the pause stopped "
                                       "the replay";
  pane.keys("q");
  EXPECT_EQ(pane.status(5s), 0);
  pane.expectRestored();
}

} // namespace
