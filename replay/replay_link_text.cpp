#include "replay/replay_link_text.hpp"

#include <algorithm>
#include <charconv>

namespace hb {

namespace {

constexpr int kHeaderLines = 4; // magic, program, pace, seed

// Each entry's input point as "+N", N its distance from the point of the
// entry before: points grow by small steps, which compress far better than
// the growing numbers themselves.
std::string relativePoints(std::string_view text) {
  std::string out;
  std::uint64_t last = 0;
  int line = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view row = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    std::uint64_t point = 0;
    const auto [ptr, ec] =
        std::from_chars(row.data(), row.data() + row.size(), point);
    if (++line > kHeaderLines && ec == std::errc{} && point >= last) {
      out += "+" + std::to_string(point - last);
      row.remove_prefix(static_cast<std::size_t>(ptr - row.data()));
      last = point;
    }
    out.append(row);
    out += '\n';
  }
  return out;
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

std::string replayLinkText(Replay replay) {
  for (ReplayEntry &entry : replay.entries)
    if (auto *c = std::get_if<Checkpoint>(&entry.what))
      c->rowsKnown = false;
  return relativePoints(writeReplay(replay));
}

std::string replayLinkText(ReplayCursor &replay) {
  const Replay &header = replay.header();
  std::string text = replayHeader(header.programVersion, header.pace,
                                  header.seed, header.formatVersion);
  // Each line made relative as it is written, with no absolute copy of the
  // whole text between.
  std::uint64_t last = 0;
  for (; const ReplayEntry *at = replay.peek(); replay.advance()) {
    ReplayEntry entry = *at;
    if (auto *c = std::get_if<Checkpoint>(&entry.what))
      c->rowsKnown = false;
    const std::string line = replayLine(entry);
    text += "+" + std::to_string(entry.point - last);
    text.append(line, line.find(' '));
    last = entry.point;
  }
  return text;
}

std::string expandLinkText(std::string_view text) {
  return absolutePoints(text);
}

} // namespace hb
