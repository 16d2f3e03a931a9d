// A replay as a link: the fragment of a web address ("#replay=" and the
// replay's text, raw-deflate compressed and in base64url), which the web
// page reads and makes the same way. After '#', so that no server ever
// sees it.
#pragma once

#include "replay/replay_file.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hb {

inline constexpr std::string_view kReplayFragment = "#replay=";

// The fragment for a replay: "#replay=" and the replay's link text
// (replay_link_text.hpp), raw-deflate compressed, in base64url.
std::string replayLink(const Replay &replay);
// The fragment for a replay's link text, as replayLinkText gives it.
std::string replayLinkOfText(std::string_view linkText);

// Whether a --replay argument is a link (an address, or the fragment
// alone) rather than a file name.
bool isReplayLink(std::string_view argument);

struct LinkDecode {
  std::optional<std::string> text;
  std::string error; // one line, when the link holds no replay text
};
// The replay text a link holds, with absolute input points. Inflating stops
// past maxBytes (by default kReplayMaxBytes, the largest replay a file may
// hold), so that a crafted link cannot take all memory; a text past it,
// inflated or with its points made absolute, is refused.
LinkDecode replayTextOfLink(std::string_view link,
                            std::size_t maxBytes = kReplayMaxBytes);

} // namespace hb
