// The command line of the real program: what it prints and how it exits,
// without a terminal.
#include "tmux_pane.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

struct Outcome {
  std::string out, err;
  int status;
};

// The arguments go to the shell unquoted, so "--pace 5" arrives as two words; only the program's
// path is quoted. Standard input is /dev/null, so nothing here can wait for a key.
Outcome runProgram(const std::string &arguments) {
  char dir[] = "/tmp/hb-options-XXXXXX";
  const std::string d = mkdtemp(dir);
  const int raw = std::system((hb::testing::quote(HB_BINARY) + " " + arguments +
                               " >" + d + "/out 2>" + d + "/err </dev/null")
                                  .c_str());
  // Both files are read into strings here, before the directory that holds them is removed.
  Outcome o{hb::testing::readFile(d + "/out"),
            hb::testing::readFile(d + "/err"), WEXITSTATUS(raw)};
  std::system(("rm -rf " + hb::testing::quote(d)).c_str());
  return o;
}

TEST(ProgramOptions, HelpAndVersionPrintAndExitZero) {
  const Outcome help = runProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: hull-breaker"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  for (const char *arguments : {"--version", "--version --"}) {
    const Outcome version = runProgram(arguments);
    EXPECT_EQ(version.status, 0) << arguments;
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means "starts with".
    EXPECT_EQ(version.out.rfind("hull-breaker ", 0), 0u) << version.out;
  }
}

// Output that cannot be written (closed, or a full disk) is reported on
// stderr, with a failing status.
TEST(ProgramOptions, AFailedWriteOfHelpOrVersionIsReported) {
  // These redirect stdout themselves, so runProgram cannot be used: its own ">" comes later on the
  // command line and would win. ">&-" closes stdout, while /dev/full opens normally and fails each
  // write as a full disk does.
  for (const char *command : {"--version >&-", "--help >&-",
                              "--version >/dev/full", "--help >/dev/full"}) {
    SCOPED_TRACE(command);
    char dir[] = "/tmp/hb-options-XXXXXX";
    const std::string d = mkdtemp(dir);
    const int raw = std::system((hb::testing::quote(HB_BINARY) + " " + command +
                                 " 2>" + d + "/err </dev/null")
                                    .c_str());
    const std::string err = hb::testing::readFile(d + "/err");
    std::system(("rm -rf " + hb::testing::quote(d)).c_str());
    // The exit status means something only after a normal exit, so this has to hold first.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(err.rfind("hull-breaker: write error: ", 0), 0u) << err;
    // The first newline is also the last character, so the report is exactly one line. Empty text
    // would pass this too, as both sides become npos; the prefix check above rules that out.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

TEST(ProgramOptions, AnUnknownOptionIsOneLineAndTheUsageOnStderrWithStatus2) {
  // In the last case "--" ends the options, so "--mute" after it is refused like "extra".
  for (const char *bad : {"--bogus", "--pace 5", "extra", "-- --mute"}) {
    const Outcome o = runProgram(bad);
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_TRUE(o.out.empty()) << bad;
    const std::string first = o.err.substr(0, o.err.find('\n'));
    EXPECT_EQ(first.rfind("hull-breaker: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("Usage: hull-breaker"), std::string::npos) << bad;
  }
}

} // namespace
