// Where a replay given on the command line comes from: a file, or a link.
#pragma once

#include "replay/replay_file.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace hb {

// A replay given to --replay or --share, a link or a file: read and
// parsed; the error (one line) names the file or the link, and the line.
std::optional<Replay> readReplay(const std::string &argument,
                                 std::string &error);
// A replay given to --replay, a link or a file, opened to be read an entry
// at a time: its text (the file's, or the link's inflated) is held, not its
// entries, so that a long one takes little more memory than its text.
struct OpenReplay {
  explicit OpenReplay(std::string replayText)
      : text(std::move(replayText)), cursor(text) {}
  OpenReplay(const OpenReplay &) = delete;
  OpenReplay &operator=(const OpenReplay &) = delete;

  const std::string text; // before the cursor, which reads it
  ReplayCursor cursor;
};
// The replay opened, checked whole; else null and the error (one line),
// which names the file or the link, and the line.
std::unique_ptr<OpenReplay> openReplayText(const std::string &argument,
                                           std::string &error);
// How messages name it: the file name, or "the replay link".
std::string replayName(const std::string &argument);

// --share FILE: the link's fragment for a replay file (checked first), or
// the error.
struct ShareResult {
  std::string link;
  std::string error;
};
ShareResult shareReplayFile(const std::string &path);

} // namespace hb
