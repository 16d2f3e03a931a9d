// Sharing with the real program: --share prints a replay's link, which
// --replay plays and --check checks as the file; bad files and links are
// one line and status 2.
#include "tests/support/program_run.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using hb::testing::expectOneErrorLine;
using hb::testing::Outcome;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::runProgram;

const std::string kKept = HB_TEST_SOURCE_DIR "/data/replays/";

struct TempDir : hb::testing::TempDir {
  TempDir() : hb::testing::TempDir("share") {}
};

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

// --gif: an existing file is kept without --force and replaced with it;
// bad arguments, a folder that cannot be written and a span past the run
// are one line each, and leave nothing behind.
mode_t fileMode(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(ProgramShare, GifFilesAndTheirErrors) {
  TempDir d;
  const std::string replay = quote(kKept + "scoreless.replay");
  const std::string gif = d.path + "/game.gif";
  std::system(("printf 'keep me' >" + quote(gif)).c_str());
  expectOneErrorLine(runProgram("--replay " + replay + " --gif " + quote(gif)),
                     "exists; give --force");
  EXPECT_EQ(readFile(gif), "keep me");
  const Outcome forced =
      runProgram("--replay " + replay + " --gif " + quote(gif) + " --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(forced.err.empty()) << forced.err;
  EXPECT_TRUE(readFile(gif).starts_with("GIF89a"));

  // The replay as a GIF in the folder, as `name`.
  const auto toGif = [&](const std::string &name) {
    return "--replay " + replay + " --gif " + quote(d.path + name);
  };
  // Places that are no file: refused before drawing, --force or not.
  const std::string fifo = d.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A device of the folder's own (never one the machine uses, which a
  // fault here would replace): one like /dev/null, where root may make it.
  const std::string device = d.path + "/device";
  const bool haveDevice =
      geteuid() == 0 &&
      mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  ASSERT_EQ(symlink("nowhere/x.gif", (d.path + "/dangling").c_str()), 0);
  struct Case {
    std::string arguments, says;
  } cases[] = {
      {toGif("/no/such/x.gif"), "cannot write the GIF file"},
      {toGif(""), "it is a folder"},
      {toGif("/fifo") + " --force", "not a regular file"},
      {toGif("/dangling"), "a link to nothing"},
      {toGif("/dangling") + " --force", "a link to nothing"},
      {toGif("/late.gif") + " --from 100000s", "ends before --from"},
      {toGif("/empty.gif") + " --to 0", "holds no picture"},
      {toGif("/empty.gif") + " --from 0 --to 1", "holds no picture"},
      {"--gif " + quote(d.path + "/a.gif"), "goes with '--replay FILE'"},
      {toGif("/a.gif") + " --gif-scale 2", "takes 1:1"},
      {toGif("/a.gif") + " --from 3s --to 2s", "'--to' must come after"},
      {toGif("/a.gif") + " --from soon", "invalid moment"},
      {toGif("/a.gif") + " --from 1.5x", "invalid moment '1.5x'"},
      {"--replay " + replay + " --from 3", "go with '--gif FILE'"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (haveDevice)
    all.push_back({toGif("/device") + " --force", "not a regular file"});
  for (const Case &c : all) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = runProgram(c.arguments);
    EXPECT_TRUE(o.err.starts_with("hull-breaker: ")) << o.err;
    expectOneErrorLine(o, c.says);
  }
  // Only the files that were there, and nothing half-written beside them.
  EXPECT_EQ(hb::testing::run("ls -A " + quote(d.path)),
            std::string("dangling\n") + (haveDevice ? "device\n" : "") +
                "fifo\ngame.gif\n");
  EXPECT_TRUE(S_ISFIFO(fileMode(fifo)));
  if (haveDevice) {
    EXPECT_TRUE(S_ISCHR(fileMode(device)));
  }
}

// A replay that parts from its game is refused before anything is drawn,
// however far ahead its next entry stands: here a key at the title a
// million billion input points on, which no run comes to. The check gives
// up after a day of play on its clock, a few seconds (half a minute under
// the sanitizers), where drawing that day had not ended after minutes.
TEST(ProgramShare, AGifOfAReplayThatPartsFromItsGameIsRefusedAtOnce) {
  TempDir d;
  std::string header;
  std::istringstream kept(readFile(kKept + "scoreless.replay"));
  for (std::string line; std::getline(kept, line) &&
                         !std::isdigit(static_cast<unsigned char>(line[0]));)
    header += line + "\n";
  const std::string far = d.path + "/far.replay";
  std::ofstream(far) << header << "1000000000000000 key x\n"
                     << "1000000000000000 end normal\n";
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = runProgram("--replay " + quote(far) + " --gif " +
                               quote(d.path + "/far.gif"));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(120));
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_NE(o.err.find("\"key x\" at input point 1000000000000000"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(hb::testing::run("ls -A " + quote(d.path)), "far.replay\n");
}

// A signal that ends the program while it draws takes the unfinished file
// with it, and the program ends by that signal.
TEST(ProgramShare, AGifBrokenOffBySigtermLeavesNothingBehind) {
  // An ending signal, and crashes: each takes the unfinished file with it
  // and ends the program by that signal.
  for (const int signal : {SIGTERM, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(signal);
    TempDir d;
    const std::string gif = d.path + "/game.gif";
    bool caughtDrawing = false;
    for (int attempt = 0; attempt < 5 && !caughtDrawing; ++attempt) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        execl(HB_BINARY, HB_BINARY, "--replay",
              (kKept + "bonus-passes-and-drift.replay").c_str(), "--gif",
              gif.c_str(), "--gif-scale", "4:3", "--force",
              static_cast<char *>(nullptr));
        _exit(127);
      }
      // As soon as the unfinished file stands beside the target.
      for (int wait = 0; wait < 5000 && !caughtDrawing; ++wait) {
        caughtDrawing = hb::testing::run("ls -A " + quote(d.path))
                            .find(".hull-breaker-gif") != std::string::npos;
        if (!caughtDrawing)
          usleep(200);
      }
      if (caughtDrawing)
        kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      if (caughtDrawing && WIFEXITED(status)) // it finished first after all
        caughtDrawing = false;
      if (caughtDrawing) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "status " << status;
      }
      std::remove(gif.c_str());
    }
    ASSERT_TRUE(caughtDrawing) << "the program never caught drawing";
    EXPECT_EQ(hb::testing::run("ls -A " + quote(d.path) + " | grep -v '^core'"),
              "");
  }
}

} // namespace
