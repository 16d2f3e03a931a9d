// Arbitrary bytes as a replay link holds them: as its compressed data,
// inflated with the limit, they never crash, hang or take more than the
// largest replay; as its text, what parses makes a link of its own that
// reads back as the same run.
#include "replay/replay_link.hpp"
#include "replay/replay_link_text.hpp"
#include "tests/support/base64_url.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using hb::testing::base64Url;

// The run as a link gives it: the row digests left out.
std::string withoutRows(hb::Replay replay) {
  for (auto &entry : replay.entries)
    if (auto *c = std::get_if<hb::Checkpoint>(&entry.what))
      c->rowsKnown = false;
  return hb::writeReplay(replay);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const hb::LinkDecode decoded =
      hb::replayTextOfLink("#replay=" + base64Url(bytes));
  if (decoded.text ? decoded.text->size() > hb::kReplayMaxBytes * 2
                   : decoded.error.empty() ||
                         decoded.error.find('\n') != std::string::npos)
    std::abort();

  const auto parsed = hb::parseReplay(hb::expandLinkText(bytes));
  if (!parsed.replay)
    return 0;
  const auto again =
      hb::parseReplay(hb::expandLinkText(hb::replayLinkText(*parsed.replay)));
  if (!again.replay ||
      withoutRows(*again.replay) != withoutRows(*parsed.replay))
    std::abort();
  return 0;
}
