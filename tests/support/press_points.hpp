// Where a recorded run took its Down presses: the input point of each, read
// from the replay's text. Presses the game served between two steps stand
// at points of their own; presses it let wait for the next step share one.
#pragma once

#include "replay/replay_file.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace hb::testing {

inline std::vector<std::uint64_t> downPressPoints(const std::string &text) {
  std::vector<std::uint64_t> points;
  const auto parsed = parseReplay(text);
  if (!parsed.replay)
    return points;
  for (const ReplayEntry &entry : parsed.replay->entries)
    if (const auto *input = std::get_if<platform::InputEvent>(&entry.what))
      if (input->kind == platform::InputEvent::Kind::key &&
          input->key == platform::kDownArrow)
        points.push_back(entry.point);
  return points;
}

// How many input points the first `presses` Down presses were taken at.
inline std::size_t pointsOfFirstPresses(const std::string &text,
                                        std::size_t presses) {
  const std::vector<std::uint64_t> all = downPressPoints(text);
  return std::set<std::uint64_t>(all.begin(),
                                 all.begin() + std::min(presses, all.size()))
      .size();
}

} // namespace hb::testing
