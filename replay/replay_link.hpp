// A replay as a link: the fragment of a web address ("#replay=" and the
// replay's text, raw-deflate compressed and in base64url), which the web
// page reads and makes the same way. After '#', so that no server ever
// sees it.
#pragma once

#include "replay/replay_file.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace hb {

inline constexpr std::string_view kReplayFragment = "#replay=";

// The replay as a link holds it: the same text format, with each entry's
// input point given as "+N" from the point of the entry before, and the
// checkpoints without their row digests (a check of it still compares
// every screen's digest).
std::string replayLinkText(Replay replay);
// That text with every input point as the replay file gives it.
std::string expandLinkText(std::string_view text);
// The fragment for a replay: "#replay=" and that text, raw-deflate
// compressed, in base64url.
std::string replayLink(const Replay &replay);

// Whether a --replay argument is a link (an address, or the fragment
// alone) rather than a file name.
bool isReplayLink(std::string_view argument);

struct LinkDecode {
  std::optional<std::string> text;
  std::string error; // one line, when the link holds no replay text
};
// The replay text a link holds, with absolute input points. Inflating stops
// past kReplayMaxBytes, the largest replay a file may hold, so that a crafted
// link cannot take all memory.
LinkDecode replayTextOfLink(std::string_view link);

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
