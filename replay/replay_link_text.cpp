#include "replay/replay_link_text.hpp"

#include <algorithm>
#include <charconv>

namespace hb {

namespace {

// One entry's line as a link holds it: its input point as "+N", N its
// distance from the point of the entry before (points grow by small steps,
// which compress far better than the growing numbers themselves), and a
// checkpoint without its row digests.
void appendLinkLine(std::string &text, ReplayEntry entry, std::uint64_t &last) {
  if (auto *c = std::get_if<Checkpoint>(&entry.what))
    c->rowsKnown = false;
  const std::string line = replayLine(entry);
  text += "+" + std::to_string(entry.point - last);
  text.append(line, line.find(' '));
  last = entry.point;
}

std::string linkHeader(const Replay &header) {
  return replayHeader(header.programVersion, header.pace, header.seed,
                      header.challenge, header.formatVersion);
}

// The other way: "+N" becomes the point N after the one before. A sum past
// what a point can be is left for the parser to refuse.
std::string absolutePoints(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::uint64_t last = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::uint64_t value = 0;
    const bool relative = row.starts_with('+');
    const char *first = row.data() + (relative ? 1 : 0);
    const auto [ptr, ec] =
        std::from_chars(first, row.data() + row.size(), value);
    if (ec == std::errc{} && ptr != first) {
      if (relative) {
        value = value > (1ULL << 62) || last > (1ULL << 62) ? 1ULL << 63
                                                            : last + value;
        out += std::to_string(value);
        row.remove_prefix(static_cast<std::size_t>(ptr - row.data()));
      }
      last = value;
    }
    out.append(row);
    if (end != std::string_view::npos)
      out += '\n';
  }
  return out;
}

} // namespace

std::string replayLinkText(const Replay &replay) {
  std::string text = linkHeader(replay);
  std::uint64_t last = 0;
  for (const ReplayEntry &entry : replay.entries)
    appendLinkLine(text, entry, last);
  return text;
}

std::string replayLinkText(ReplayCursor &replay) {
  std::string text = linkHeader(replay.header());
  std::uint64_t last = 0;
  for (; const ReplayEntry *entry = replay.peek(); replay.advance())
    appendLinkLine(text, *entry, last);
  return text;
}

std::string expandLinkText(std::string_view text) {
  return absolutePoints(text);
}

} // namespace hb
