// Sharing with the real program: --share prints a replay's link, which
// --replay plays and --check checks as the file; bad files and links are
// one line and status 2.
#include "shell_helpers.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using hb::testing::quote;
using hb::testing::readFile;

// Runs the built program through the shell and judges it by exit status, standard output and
// standard error. The first test takes the link printed by one run, feeds it to another and
// compares the result with a run on the file itself; the second passes bad inputs through
// expectOneErrorLine.
const std::string kKept = HB_TEST_SOURCE_DIR "/replays/";

struct TempDir : hb::testing::TempDir {
  TempDir() : hb::testing::TempDir("share") {}
};

struct Outcome {
  std::string out, err;
  int status;
};

// The arguments go into the shell command as they stand, so callers quote paths and links; an
// unquoted word starting with '#' would be a comment to the shell. Input comes from /dev/null, so
// a run cannot wait on the terminal.
Outcome runProgram(const std::string &arguments) {
  TempDir d;
  const int raw = std::system((quote(HB_BINARY) + " " + arguments + " >" +
                               d.path + "/out 2>" + d.path + "/err </dev/null")
                                  .c_str());
  return {readFile(d.path + "/out"), readFile(d.path + "/err"),
          WEXITSTATUS(raw)};
}

void expectOneErrorLine(const Outcome &o, const std::string &text) {
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_TRUE(o.out.empty()) << o.out;
  // The first newline must be the last character, so there is exactly one line. For empty output
  // find gives npos and size() - 1 wraps to the same value, so it is the text check after it that
  // catches silence.
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_NE(o.err.find(text), std::string::npos) << o.err;
}

TEST(ProgramShare, TheLinkChecksAsTheFileDoes) {
  for (const char *name :
       {"two-games-typed-ahead.replay", "every-submarine-and-towers.replay"}) {
    SCOPED_TRACE(name);
    const Outcome shared = runProgram("--share " + quote(kKept + name));
    ASSERT_EQ(shared.status, 0) << shared.err;
    ASSERT_TRUE(shared.out.starts_with("#replay=")) << shared.out;
    ASSERT_EQ(shared.out.find('\n'), shared.out.size() - 1);
    const std::string link = shared.out.substr(0, shared.out.size() - 1);
    const Outcome fromFile =
        runProgram("--replay " + quote(kKept + name) + " --check");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    for (const std::string &address :
         {link, "https://example.org/hull-breaker/index.html" + link}) {
      const Outcome fromLink =
          runProgram("--replay " + quote(address) + " --check");
      EXPECT_EQ(fromLink.status, 0) << fromLink.err;
      EXPECT_EQ(fromLink.out, fromFile.out);
    }
  }
}

TEST(ProgramShare, BadFilesAndLinksAreOneLine) {
  TempDir d;
  std::system(("printf 'hull-breaker replay 1\\nprogram 1\\n' >" +
               quote(d.path + "/cut.replay"))
                  .c_str());
  expectOneErrorLine(runProgram("--share " + quote(d.path + "/none.replay")),
                     "cannot read the replay file");
  expectOneErrorLine(runProgram("--share " + quote(d.path + "/cut.replay")),
                     "line 3");
  expectOneErrorLine(runProgram("--replay '#replay=%%%' --check"),
                     "the replay link is damaged");
  expectOneErrorLine(
      runProgram("--replay 'https://example.org/hull-breaker/' --check"),
      "no '#replay='");
  expectOneErrorLine(runProgram("--replay '#replay=AAAA'"),
                     "the replay link is damaged");
  const Outcome both = runProgram("--share " + quote(kKept + "break.replay") +
                                  " --replay " + quote(kKept + "break.replay"));
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("'--share'"), std::string::npos) << both.err;
}

} // namespace
