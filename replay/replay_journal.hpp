// The file a recording goes to, kept the way a file that must never be
// lost or mixed is kept. The run's lines go, as they happen and a line a
// write(2) each, to a file of its own beside the target, FILE.partial-PID;
// the end writes the end line, flushes the file to the disk and renames it
// over the target, then flushes the folder. The target is so either what
// it was or the whole new run, never a mixture, and two runs recording to
// one name each keep their own lines.
//
// A crash (a signal that dumps core) or an exit() from inside a library
// writes "end crashed ..." from its handler, with async-signal-safe calls
// only, and renames as the normal end does. After SIGKILL the partial file
// stays where it is, for the player to find.
#pragma once

#include "replay/replay_host.hpp"

#include <cstdint>
#include <string>

namespace hb {

class ReplayJournal final : public ReplayWriter {
public:
  // Checks the target and makes the partial file, before the game: a
  // target that is not a regular file, one that exists without `force`, or
  // a folder the partial file cannot be made in is refused, and error()
  // says why in one line. Only one journal is open at a time.
  ReplayJournal(const std::string &target, bool force);
  ~ReplayJournal() override;
  ReplayJournal(const ReplayJournal &) = delete;
  ReplayJournal &operator=(const ReplayJournal &) = delete;

  const std::string &error() const { return error_; }
  const std::string &partialPath() const { return partial_; }

  // The header, once the pace is known; from here on a crash is recorded.
  void begin(const std::string &programVersion, platform::Duration pace,
             const std::optional<std::uint32_t> &challenge = std::nullopt);
  void seedRead(const platform::WallTime &seed) override;
  void entry(const ReplayEntry &entry) override;
  void reached(std::uint64_t point) override;

  // Writes the end line, flushes, and puts the run in the target's place.
  // False, with error(), when any of it failed: the target is then as it
  // was; the partial file is removed when what it holds is not whole, and
  // kept (error() says where) when only the renaming failed.
  bool finish(const RunEnd &end);
  // The game never began: the partial file goes again.
  void discard();

private:
  void fail(const std::string &what);
  void failWrite();

  std::string shown_;  // the target as the command line named it
  std::string target_; // where a link leads
  std::string partial_;
  bool force_ = false;
  int fd_ = -1;
  int folderFd_ = -1;
  long long seedOffset_ = -1;
  bool failed_ = false;
  std::string error_;
};

} // namespace hb
