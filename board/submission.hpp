// A submission's body decoded: its JSON, its player's name and key held to
// the board's rules, its replay's text (given whole, or as a link, inflated
// within the limit), and the hash of the inputs that make it the
// submission it is. Pure: no game code (the fuzzer links it alone).
#pragma once

#include "replay/replay_file.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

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
std::variant<SubmissionRequest, Refusal>
decodeSubmission(std::string_view body);

// 1 to 16 of A-Z a-z 0-9 _ . -
bool isGoodName(std::string_view name);
// 16 to 128 printable ASCII characters.
bool isGoodKey(std::string_view key);
std::string foldName(std::string_view name);

// What the inputs of a run are, whatever text holds them: the format's
// version, the pace, the seed, the challenge and each input's point and
// event. A file and its link hash the same.
std::string inputsHash(const Replay &replay);

} // namespace hb::board
