// The text a replay link holds: the replay file's text, with input points
// that compress well. Pure: the page makes and reads it too.
#pragma once

#include "replay/replay_file.hpp"

#include <string>
#include <string_view>

namespace hb {

// The replay as a link holds it: the same text format, with each entry's
// input point given as "+N" from the point of the entry before, and the
// checkpoints without their row digests (a check of it still compares
// every screen's digest).
std::string replayLinkText(const Replay &replay);
// The same, an entry at a time from a replay's text, so that a long replay
// is never held whole as entries.
std::string replayLinkText(ReplayCursor &replay);
// That text with every input point as the replay file gives it.
std::string expandLinkText(std::string_view text);

} // namespace hb
