// The file a recording goes to: the run is written beside the target as it
// happens and takes the target's place whole at the end; a target that
// cannot be one is refused at once; a failure keeps the old file; a crash
// still leaves a replay that reads.
#include "replay/replay_journal.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using hb::parseReplay;
using hb::ReplayEntry;
using hb::ReplayJournal;
using hb::RunEnd;
using hb::platform::InputEvent;
using hb::platform::KeyPress;
using hb::testing::readFile;

struct TempDir : hb::testing::TempDir {
  TempDir() : hb::testing::TempDir("journal") {}
  // The names in the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR *dir = opendir(path.c_str());
    while (const dirent *e = dir != nullptr ? readdir(dir) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        out.push_back(e->d_name);
    if (dir != nullptr)
      closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
  }
};

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

ReplayEntry key(std::uint64_t point, char ch) {
  return {point,
          InputEvent{InputEvent::Kind::key,
                     KeyPress{static_cast<std::uint8_t>(ch), 0}, 0},
          0};
}

// A short run: the header, the time of day, two keys.
void playSome(ReplayJournal &journal) {
  journal.begin("1.2.0", std::chrono::milliseconds(50));
  journal.reached(3);
  journal.seedRead({9, 30, 17, 5});
  journal.entry(key(3, 'x'));
  journal.reached(7);
  journal.entry(key(7, 'n'));
  journal.reached(9);
}

TEST(ReplayJournal, TheOldFileStandsUntilTheEndThenTheWholeRunTakesItsPlace) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  writeFile(target, "an older run\n");
  ReplayJournal journal(target, true);
  ASSERT_EQ(journal.error(), "");
  playSome(journal);
  // Meanwhile: the old file as it was, the lines so far beside it.
  EXPECT_EQ(readFile(target), "an older run\n");
  const std::string partial = readFile(journal.partialPath());
  EXPECT_NE(
      partial.find("seed 09:30:17.05\nchallenge none\n3 key x\n7 key n\n"),
      std::string::npos)
      << partial;
  EXPECT_TRUE(journal.finish({RunEnd::Kind::breakKey, 0})) << journal.error();
  const std::string text = readFile(target);
  const auto parsed = parseReplay(text);
  ASSERT_EQ(parsed.error, "") << text;
  ASSERT_TRUE(parsed.replay->seed);
  EXPECT_EQ(parsed.replay->seed->hundredths, 5);
  ASSERT_EQ(parsed.replay->entries.size(), 3u);
  EXPECT_TRUE(text.ends_with("\n9 end break\n")) << text;
  EXPECT_EQ(d.names(), std::vector<std::string>{"run.replay"});
}

// A run that never read the clock still reads back, with no time of day.
TEST(ReplayJournal, ARunThatNeverReadTheClockHasNoSeed) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  ReplayJournal journal(target, false);
  journal.begin("1.2.0", std::chrono::milliseconds(50));
  journal.reached(4);
  ASSERT_TRUE(journal.finish({RunEnd::Kind::normal, 0})) << journal.error();
  const auto parsed = parseReplay(readFile(target));
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.replay->seed);
}

// Refused before anything is written, without waiting on a FIFO nobody
// reads, and with nothing left behind in the folder.
TEST(ReplayJournal, ATargetThatCannotBeAReplayIsRefusedAtOnce) {
  TempDir d;
  const std::string fifo = d.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string kept = d.path + "/kept.replay";
  writeFile(kept, "kept\n");
  const struct {
    std::string target;
    bool force;
    std::string error;
  } cases[] = {
      {fifo, true,
       "cannot write the replay file '" + fifo + "': not a regular file"},
      {fifo, false, "not a regular file"},
      {"/dev/full", true, "not a regular file"},
      {"/dev/null", true, "not a regular file"},
      {d.path, true, "Is a directory"},
      {kept, false, "exists; give --force to overwrite it"},
      {d.path + "/no/such.replay", true, "No such file or directory"},
      // There, but no file can be made beside it.
      {"/proc/version", true,
       "cannot write the replay file '/proc/version': no temporary file can "
       "be made in '/proc': "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    ReplayJournal journal(c.target, c.force);
    EXPECT_NE(journal.error().find(c.error), std::string::npos)
        << journal.error();
    EXPECT_EQ(journal.error().find('\n'), std::string::npos);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"fifo", "kept.replay"}));
  }
  EXPECT_EQ(readFile(kept), "kept\n");
}

// The disk fills up (here: a file size limit) in the middle of the run:
// the failure is reported and the old file is left as it was.
TEST(ReplayJournal, AWriteThatFailsKeepsTheOldFile) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  writeFile(target, "a good run\n");
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 200;
  setrlimit(RLIMIT_FSIZE, &limit);
  bool finished = true;
  std::string error;
  {
    ReplayJournal journal(target, true);
    ASSERT_EQ(journal.error(), "");
    playSome(journal);
    for (std::uint64_t p = 10; p < 40; ++p)
      journal.entry(key(p, 'z'));
    finished = journal.finish({RunEnd::Kind::normal, 0});
    error = journal.error();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(finished);
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_NE(error.find("the file is as it was"), std::string::npos) << error;
  EXPECT_EQ(readFile(target), "a good run\n");
  EXPECT_EQ(d.names(), std::vector<std::string>{"run.replay"});
}

// Without --force, a file that came to the name during the run is not
// replaced: the run stays in its partial file, which the error names.
TEST(ReplayJournal, AFileMadeMeanwhileIsNotReplacedWithoutForce) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  ReplayJournal journal(target, false);
  ASSERT_EQ(journal.error(), "");
  playSome(journal);
  writeFile(target, "another run\n");
  EXPECT_FALSE(journal.finish({RunEnd::Kind::normal, 0}));
  EXPECT_EQ(readFile(target), "another run\n");
  EXPECT_NE(journal.error().find("'" + journal.partialPath() + "'"),
            std::string::npos)
      << journal.error();
  EXPECT_EQ(parseReplay(readFile(journal.partialPath())).error, "");
}

// A child that records a little and then dies as given; what it left.
struct Died {
  int status;
  std::string target, partial;
  std::vector<std::string> names;
};

Died recordAndDie(const std::function<void()> &die) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  const pid_t child = fork();
  if (child == 0) {
    ReplayJournal journal(target, false);
    playSome(journal);
    die();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string left = target + ".partial-" + std::to_string(child);
  return {status, readFile(target), readFile(left), d.names()};
}

TEST(ReplayJournal, ACrashOrAnExitFromALibraryStillLeavesAReplay) {
  const struct {
    const char *name;
    std::function<void()> die;
    std::string end;
  } ways[] = {
      {"SIGSEGV", [] { std::raise(SIGSEGV); }, "9 end crashed signal 11\n"},
      {"SIGABRT", [] { std::abort(); }, "9 end crashed signal 6\n"},
      {"exit()", [] { std::exit(3); }, "9 end crashed\n"},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    const Died died = recordAndDie(way.die);
    EXPECT_TRUE(WIFSIGNALED(died.status) || WEXITSTATUS(died.status) == 3);
    EXPECT_TRUE(died.target.ends_with("7 key n\n" + way.end)) << died.target;
    EXPECT_EQ(parseReplay(died.target).error, "");
    EXPECT_EQ(died.names, std::vector<std::string>{"run.replay"});
  }
}

// SIGKILL cannot be caught: the lines so far stay in the partial file.
TEST(ReplayJournal, AfterSigkillThePartialFileHoldsTheRunSoFar) {
  const Died died = recordAndDie([] { std::raise(SIGKILL); });
  ASSERT_TRUE(WIFSIGNALED(died.status));
  EXPECT_EQ(WTERMSIG(died.status), SIGKILL);
  EXPECT_EQ(died.target, "");
  EXPECT_TRUE(died.partial.ends_with("3 key x\n7 key n\n")) << died.partial;
  ASSERT_EQ(died.names.size(), 1u);
  EXPECT_TRUE(died.names[0].starts_with("run.replay.partial-"));
}

} // namespace
