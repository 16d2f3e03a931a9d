// A decoded submission made what the storage keeps: its replay held to the
// board's rules and re-played headless. Every refusal is an HTTP status
// and one line that says why.
#pragma once

#include "board/storage.hpp"
#include "board/submission.hpp"
#include "game/game_context.hpp"
#include "replay/replay_file.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hb::board {

struct BoardRules {
  // The program versions whose replays rank.
  std::vector<std::string> versions;
  Duration pace = Pacing{}.stepPeriod;
  std::chrono::nanoseconds cpuTime = std::chrono::seconds(2);
  // The day whose code the challenge is (the daily board), if any.
  std::function<std::optional<std::string>(std::uint32_t)> dayOfChallenge;
};

// Re-plays the replay; the submission to store, or why it does not rank.
std::variant<Submission, Refusal> verifySubmission(const SubmissionRequest &r,
                                                   const BoardRules &rules);

// Re-checks a stored replay with this build: empty when it still checks,
// else why not.
std::string recheckReplay(const std::string &replayText,
                          const BoardRules &rules);

} // namespace hb::board
