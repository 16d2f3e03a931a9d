// A moment of a recorded run, as the command line names one (--from, --to).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace hb {

// An input point, or a time from the run's start.
struct RunMoment {
  std::optional<std::uint64_t> point;
  std::chrono::milliseconds time{0};
};

} // namespace hb
