// A submission to the board, from the request's body to what the storage
// keeps: its JSON decoded, its player's name and key checked, its replay
// (the text, or a link's) parsed, held to the board's rules and re-played
// headless. Every refusal is an HTTP status and one line that says why.
#pragma once

#include "board/storage.hpp"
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

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
inline constexpr std::size_t kMaxReplayBytes = 1 << 20;

struct Refusal {
  int status = 422;
  std::string error;
};

struct SubmissionRequest {
  std::string name;
  std::string key;
  std::string replayText; // a link's, inflated, with absolute points
};

// The body's JSON: {"name", "key", and "replay" (the text) or "link"
// ("#replay=...", or an address that holds it)}.
std::variant<SubmissionRequest, Refusal> decodeSubmission(std::string_view body);

// 1 to 16 of A-Z a-z 0-9 _ . -
bool isGoodName(std::string_view name);
// 16 to 128 printable ASCII characters.
bool isGoodKey(std::string_view key);
std::string foldName(std::string_view name);

// What the inputs of a run are, whatever text holds them: the format's
// version, the pace, the seed, the challenge and each input's point and
// event. A file and its link hash the same.
std::string inputsHash(const Replay &replay);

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
