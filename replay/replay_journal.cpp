#include "replay/replay_journal.hpp"

#include "platform/ending_signals.hpp"
#include "platform/signal_catcher.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb {

using platform::Duration;
using platform::WallTime;

namespace {

// What the crash handler needs, fixed before it is armed: it may use
// nothing that allocates or locks.
constexpr std::size_t kPathMax = 4096;
char crashTarget[kPathMax];
char crashPartial[kPathMax];
int crashFd = -1;
int crashFolderFd = -1;
bool crashForce = false;
pid_t crashPid = 0; // a child the program forked has no say over its file
std::atomic<bool> armed{false};
std::atomic<bool> ending{false};
std::atomic<std::uint64_t> lastPoint{0};
// The length of the whole lines written: a line cut short by the crash is
// cut off before the end line goes after it.
std::atomic<long long> committed{0};
platform::SignalCatcher caught;
bool atExitRegistered = false;

bool writeAll(int fd, const char *bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// The partial file in the target's place: over it with force, else only
// where nothing has come to stand meanwhile (a hard link fails on an
// existing name; where the file system has none, a check, then a rename).
// Async-signal-safe.
bool putInPlace(const char *partial, const char *target, bool force) {
  if (force)
    return ::rename(partial, target) == 0;
  if (::link(partial, target) == 0) {
    ::unlink(partial);
    return true;
  }
  if (errno == EEXIST)
    return false;
  if (::access(target, F_OK) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(partial, target) == 0;
}

std::size_t putDecimal(char *out, std::uint64_t value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = digits[n - 1 - i];
  return n;
}

std::size_t putText(char *out, const char *text) {
  std::size_t n = 0;
  while (text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  return n;
}

// "POINT end crashed signal N", or "POINT end crashed" for an exit(), then
// the file in its place. Async-signal-safe.
void recordCrash(int signal) {
  if (!armed.load() || ::getpid() != crashPid || ending.exchange(true))
    return;
  char line[96];
  std::size_t n = putDecimal(line, lastPoint.load());
  n += putText(line + n, " end crashed");
  if (signal != 0) {
    n += putText(line + n, " signal ");
    n += putDecimal(line + n, static_cast<std::uint64_t>(signal));
  }
  line[n++] = '\n';
  const long long at = committed.load();
  if (::ftruncate(crashFd, at) != 0 || ::lseek(crashFd, at, SEEK_SET) != at)
    return;
  // An end line the disk has no room for is taken off again: the file
  // stays beside its target, in whole lines.
  if (!writeAll(crashFd, line, n)) {
    [[maybe_unused]] const int cut = ::ftruncate(crashFd, at);
    return;
  }
  ::fsync(crashFd);
  if (putInPlace(crashPartial, crashTarget, crashForce))
    ::fsync(crashFolderFd);
}

void onCrash(int signal) {
  const int saved = errno;
  recordCrash(signal);
  // The signal again, to the action it had before (the default ends the
  // process), as soon as this handler returns or the fault comes again.
  caught.putBack(signal);
  errno = saved;
  ::raise(signal);
}

void onExit() { recordCrash(0); }

void arm() {
  caught.catchSignals(platform::crashSignals(), onCrash, 0);
  if (!atExitRegistered)
    atExitRegistered = std::atexit(onExit) == 0;
  crashPid = ::getpid();
  ending = false;
  armed = true;
}

void disarm() {
  armed = false;
  caught.putBackAll();
}

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ReplayJournal::ReplayJournal(const std::string &target, bool force)
    : shown_(target), target_(target), force_(force) {
  const std::string cannot = "cannot write the replay file '" + target + "': ";
  // A link is followed, so that the file it names is the one replaced.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char *real = ::realpath(target.c_str(), nullptr);
    // A link to nothing is refused now, not once the game is over, when
    // the replay could go nowhere but over the link.
    if (real == nullptr) {
      error_ = cannot + "it is a link to nothing that can be written (" +
               std::strerror(errno) + ")";
      return;
    }
    target_ = real;
    std::free(real);
  }
  // Only looked at, never opened: a FIFO or a device is refused without
  // waiting on it.
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      error_ = cannot + std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
      error_ = cannot + "not a regular file";
    else if (!force)
      error_ = "the replay file '" + target + "' exists; give --force to " +
               "overwrite it";
    if (!error_.empty())
      return;
  } else if (errno != ENOENT) {
    error_ = cannot + std::strerror(errno);
    return;
  }
  folderFd_ =
      ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    error_ = cannot + std::strerror(errno);
    return;
  }
  const std::string stem = target_ + ".partial-" + std::to_string(::getpid());
  for (int attempt = 1; fd_ < 0 && attempt <= 100; ++attempt) {
    partial_ = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    if (partial_.size() >= kPathMax) {
      errno = ENAMETOOLONG;
      break;
    }
    fd_ =
        ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST)
      break;
  }
  // The target itself may be there and writable: what failed is the file
  // beside it, which a folder such as /proc does not let be made.
  if (fd_ < 0) {
    error_ = cannot + "no temporary file can be made in '" + folderOf(target_) +
             "': " + std::strerror(errno);
    partial_.clear();
  }
}

ReplayJournal::~ReplayJournal() {
  if (seedOffset_ < 0 && fd_ >= 0)
    discard();
  if (fd_ >= 0)
    ::close(fd_);
  if (folderFd_ >= 0)
    ::close(folderFd_);
}

void ReplayJournal::fail(const std::string &what) {
  if (failed_)
    return;
  failed_ = true;
  error_ = "could not write the replay file '" + shown_ + "': " + what +
           "; the file is as it was";
}

// A write that failed part way (the disk full, a file size limit) is
// taken off again, so that what stays of the file, should the program
// die before it is removed, is whole lines.
void ReplayJournal::failWrite() {
  fail(std::strerror(errno));
  [[maybe_unused]] const int cut = ::ftruncate(fd_, committed.load());
}

void ReplayJournal::begin(const std::string &programVersion, Duration pace,
                          const std::optional<std::uint32_t> &challenge) {
  if (fd_ < 0)
    return;
  // The time of day is not known yet: its line is held open, as wide as a
  // time, and written in place when the game reads it.
  std::string header =
      replayHeader(programVersion, pace, std::nullopt, challenge);
  const std::string none = "seed none";
  const std::size_t seedAt = header.find("\n" + none + "\n") + 1;
  header.insert(seedAt + none.size(), std::string(7, ' '));
  seedOffset_ = static_cast<long long>(seedAt);
  committed = 0;
  if (writeAll(fd_, header.data(), header.size()))
    committed = static_cast<long long>(header.size());
  else
    failWrite();
  lastPoint = 0;
  std::strcpy(crashTarget, target_.c_str());
  std::strcpy(crashPartial, partial_.c_str());
  crashFd = fd_;
  crashFolderFd = folderFd_;
  crashForce = force_;
  if (!failed_)
    arm();
}

void ReplayJournal::seedRead(const WallTime &seed) {
  if (fd_ < 0 || failed_ || seedOffset_ < 0)
    return;
  const std::string line = replaySeedLine(seed); // its line end stays
  if (::pwrite(fd_, line.data(), line.size(), seedOffset_) !=
      static_cast<ssize_t>(line.size()))
    fail(std::strerror(errno));
}

void ReplayJournal::entry(const ReplayEntry &entry) {
  if (fd_ < 0 || failed_)
    return;
  const std::string line = replayLine(entry);
  if (!writeAll(fd_, line.data(), line.size())) {
    failWrite();
    disarm();
    return;
  }
  committed += static_cast<long long>(line.size());
}

void ReplayJournal::reached(std::uint64_t point) { lastPoint = point; }

bool ReplayJournal::finish(const RunEnd &end) {
  if (fd_ < 0)
    return false;
  disarm();
  if (ending.exchange(true))
    return false; // a crash handler has it
  entry({lastPoint.load(), end, 0});
  if (!failed_ && ::fsync(fd_) != 0)
    fail(std::strerror(errno));
  if (::close(fd_) != 0)
    fail(std::strerror(errno));
  fd_ = -1;
  if (failed_) {
    ::unlink(partial_.c_str());
    return false;
  }
  if (!putInPlace(partial_.c_str(), target_.c_str(), force_)) {
    const int why = errno;
    error_ = "could not put the replay in place as '" + shown_ +
             "': " + (why == EEXIST ? "it exists now" : std::strerror(why)) +
             "; the run is kept in '" + partial_ + "'";
    return false;
  }
  if (::fsync(folderFd_) != 0) {
    error_ = "could not flush the folder of the replay file '" + shown_ +
             "': " + std::strerror(errno);
    return false;
  }
  return true;
}

void ReplayJournal::discard() {
  if (fd_ < 0)
    return;
  disarm();
  ::close(fd_);
  fd_ = -1;
  ::unlink(partial_.c_str());
}

} // namespace hb
