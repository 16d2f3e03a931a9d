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
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

Died recordAndDie(const std::function<void(ReplayJournal &)> &die) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  const pid_t child = fork();
  if (child == 0) {
    ReplayJournal journal(target, false);
    playSome(journal);
    die(journal);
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
    std::function<void(ReplayJournal &)> die;
    std::string end;
  } ways[] = {
      {"SIGSEGV", [](ReplayJournal &) { std::raise(SIGSEGV); },
       "9 end crashed signal 11\n"},
      {"SIGABRT", [](ReplayJournal &) { std::abort(); },
       "9 end crashed signal 6\n"},
      {"exit()", [](ReplayJournal &) { std::exit(3); }, "9 end crashed\n"},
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
  const Died died = recordAndDie([](ReplayJournal &) { std::raise(SIGKILL); });
  ASSERT_TRUE(WIFSIGNALED(died.status));
  EXPECT_EQ(WTERMSIG(died.status), SIGKILL);
  EXPECT_EQ(died.target, "");
  EXPECT_TRUE(died.partial.ends_with("3 key x\n7 key n\n")) << died.partial;
  ASSERT_EQ(died.names.size(), 1u);
  EXPECT_TRUE(died.names[0].starts_with("run.replay.partial-"));
}

// The file may grow by `bytes` more (SIGXFSZ ignored, as the program
// does): the next write past that fails part way.
void roomFor(const std::string &path, off_t bytes) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(st.st_size + bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The disk fills (here: a file size limit) in the middle of a line, and
// then the program dies: what stays beside the target is the run's whole
// lines, the torn one taken off again.
TEST(ReplayJournal, ALineTheDiskHadNoRoomForIsTakenOffAgain) {
  const struct {
    const char *name;
    std::function<void(ReplayJournal &)> die;
  } ways[] = {
      {"a key's line, then SIGKILL",
       [](ReplayJournal &journal) {
         roomFor(journal.partialPath(), 3);
         journal.entry(key(10, 'z'));
         std::raise(SIGKILL);
       }},
      {"the end line of a crash",
       [](ReplayJournal &journal) {
         roomFor(journal.partialPath(), 5);
         std::abort();
       }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    const Died died = recordAndDie(way.die);
    ASSERT_TRUE(WIFSIGNALED(died.status));
    EXPECT_EQ(died.target, "");
    EXPECT_TRUE(died.partial.ends_with("\n3 key x\n7 key n\n")) << died.partial;
  }
}

// A child the program forks (to run another program, say) that ends with
// exit() has no say over the recording: the run goes on, and the process
// that began it ends it.
TEST(ReplayJournal, OnlyTheProcessThatBeganARecordingEndsIt) {
  TempDir d;
  const std::string target = d.path + "/run.replay";
  ReplayJournal journal(target, false);
  ASSERT_EQ(journal.error(), "");
  playSome(journal);
  const pid_t child = fork();
  if (child == 0)
    std::exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_NE(access(target.c_str(), F_OK), 0) << readFile(target);
  journal.entry(key(9, 'q'));
  journal.reached(12);
  ASSERT_TRUE(journal.finish({RunEnd::Kind::normal, 0})) << journal.error();
  const std::string text = readFile(target);
  EXPECT_TRUE(text.ends_with("\n7 key n\n9 key q\n12 end normal\n")) << text;
  EXPECT_EQ(parseReplay(text).error, "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"run.replay"});
}

// The calls by which a child makes a file last on the disk, in order, as
// it runs `work` traced (ptrace): "flush PATH" for each fsync, with the
// path of what it flushed, and "in place" for each rename or link.
std::vector<std::string> durableCalls(const std::function<void()> &work,
                                      pid_t &pid) {
  pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::raise(SIGSTOP);
    work();
    std::_Exit(0);
  }
  std::vector<std::string> calls;
  int status = 0;
  waitpid(pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  for (int pass = 0;; pass = 0) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, 0) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status))
      break;
    // A signal the child was sent goes on to it.
    while (WIFSTOPPED(status) && WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0 ||
          waitpid(pid, &status, 0) < 0)
        break;
    }
    if (!WIFSTOPPED(status))
      break;
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    const auto call = static_cast<long>(info.entry.nr);
    if (call == SYS_fsync || call == SYS_fdatasync) {
      char path[4096];
      const std::string fd = "/proc/" + std::to_string(pid) + "/fd/" +
                             std::to_string(info.entry.args[0]);
      const ssize_t n = readlink(fd.c_str(), path, sizeof path);
      calls.push_back("flush " + std::string(path, n > 0 ? n : 0));
    }
    if (call == SYS_renameat || call == SYS_renameat2 || call == SYS_linkat
#ifdef SYS_rename
        || call == SYS_rename || call == SYS_link
#endif
    )
      calls.push_back("in place");
  }
  return calls;
}

// The run is on the disk before it takes the target's place, and the
// folder, which holds the new name, is flushed after: a power cut leaves
// the old file or the whole new one. So at a normal end and at a crash.
TEST(ReplayJournal, TheRunIsFlushedBeforeItTakesThePlaceAndTheFolderAfter) {
  const struct {
    const char *name;
    std::function<void(ReplayJournal &)> end;
  } ends[] = {
      {"a normal end",
       [](ReplayJournal &journal) {
         journal.finish({RunEnd::Kind::normal, 0});
       }},
      {"a crash", [](ReplayJournal &) { std::abort(); }},
  };
  for (const auto &end : ends) {
    SCOPED_TRACE(end.name);
    TempDir d;
    const std::string target = d.path + "/run.replay";
    pid_t pid = 0;
    const std::vector<std::string> calls = durableCalls(
        [&] {
          ReplayJournal journal(target, false);
          playSome(journal);
          end.end(journal);
        },
        pid);
    std::string all;
    for (const std::string &call : calls)
      all += call + "; ";
    const auto at = [&](const std::string &call) {
      return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto size = static_cast<long>(calls.size());
    const long run = at("flush " + target + ".partial-" + std::to_string(pid));
    const long placed = at("in place");
    const long folder = at("flush " + d.path);
    EXPECT_LT(run, placed) << all;
    EXPECT_LT(placed, folder) << all;
    EXPECT_LT(folder, size) << all;
    EXPECT_EQ(parseReplay(readFile(target)).error, "");
  }
}

} // namespace
