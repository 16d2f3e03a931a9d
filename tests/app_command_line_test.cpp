// The command line of the real program: what it prints and how it exits,
// without a terminal.
#include "tests/support/program_run.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using hb::testing::expectOneErrorLine;
using hb::testing::Outcome;
using hb::testing::runProgram;

TEST(ProgramOptions, HelpAndVersionPrintAndExitZero) {
  const Outcome help = runProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: hull-breaker"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  for (const char *arguments : {"--version", "--version --"}) {
    const Outcome version = runProgram(arguments);
    EXPECT_EQ(version.status, 0) << arguments;
    EXPECT_EQ(version.out.rfind("hull-breaker ", 0), 0u) << version.out;
  }
}

// Output that cannot be written (closed, or a full disk) is reported on
// stderr, with a failing status: the help, the version, and a check's
// result, which is no result unless it is read, and the best scores.
TEST(ProgramOptions, AFailedWriteOfHelpOrVersionIsReported) {
  const std::string check =
      "--replay " +
      hb::testing::quote(HB_TEST_SOURCE_DIR "/data/replays/break.replay") +
      " --check";
  for (const std::string &command :
       {std::string("--version >&-"), std::string("--help >&-"),
        std::string("--version >/dev/full"), std::string("--help >/dev/full"),
        check + " >&-", check + " >/dev/full", std::string("--scores >&-"),
        std::string("--scores >/dev/full")}) {
    SCOPED_TRACE(command);
    hb::testing::TempDir d("options");
    const int raw = std::system((hb::testing::quote(HB_BINARY) + " " + command +
                                 " 2>" + d.path + "/err </dev/null")
                                    .c_str());
    const std::string err = hb::testing::readFile(d.path + "/err");
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(err.rfind("hull-breaker: write error: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

// Two lines that fit any screen, rather than the whole usage pushing the
// error out of sight: what is wrong, and where to read more. A file named
// alone is most likely a replay, and the line says so.
TEST(ProgramOptions, AnUnknownOptionIsOneLineAndAPointerToTheHelpWithStatus2) {
  const struct {
    const char *bad, *says;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"game.replay", "unexpected argument 'game.replay' (did you mean "
                      "--replay game.replay?)"},
      {"-- --mute", "unexpected argument '--mute'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bad);
    const Outcome o = runProgram(c.bad);
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.err, std::string("hull-breaker: ") + c.says +
                         "\nTry 'hull-breaker --help'.\n");
  }
}

// A known option with a bad value, or options that do not go together: the
// one line says what is wrong, without the usage after it.
TEST(ProgramOptions, ABadValueOrCombinationIsOneLineWithStatus2) {
  struct Case {
    const char *arguments, *says;
  } cases[] = {
      {"--pace 5", "invalid pace '5'"},
      {"--pace=abc", "invalid pace 'abc'"},
      {"--pace", "needs a value"},
      {"--record", "needs a file name"},
      {"--window --terminal", "exclude each other"},
      {"--check", "goes with '--replay FILE'"},
      {"--replay x --gif y.gif --from 1.5x", "invalid moment '1.5x'"},
      {"--replay x --gif y.gif --from 9 --to 3", "'--to' must come after"},
      // One rule for how a game is shown and heard: not with a check, a
      // link or a GIF; the square pixels the window's, monochrome the
      // terminal's; no pace for a link.
      {"--replay x --check --window", "'--window' goes with a game or a "
                                      "replay shown, not with '--check'"},
      {"--replay x --check --square-pixels", "not with '--check'"},
      {"--share x --mute", "'--mute' goes with a game or a replay shown, "
                           "not with '--share'"},
      {"--replay x --gif y.gif --terminal", "not with '--gif'"},
      {"--share x --pace 50", "'--pace' goes with a game, a replay, "
                              "'--check' or '--gif', not with '--share'"},
      {"--terminal --square-pixels", "'--square-pixels' is the window's"},
      {"--window --mono", "'--mono' is the terminal's"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = runProgram(c.arguments);
    EXPECT_TRUE(o.err.starts_with("hull-breaker: ")) << o.err;
    expectOneErrorLine(o, c.says);
  }
}

} // namespace
