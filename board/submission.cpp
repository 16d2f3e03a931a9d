/*
 * Turns a posted JSON body into a checked request or a refusal holding an HTTP status and a
 * reason, and gives a replay the hash by which storage tells duplicates. Decoding stops at the
 * first rule broken, going from size to JSON, name, key and replay. Nothing here keeps state, so
 * calls don't depend on each other.
 */
#include "board/submission.hpp"

#include "board/crypto.hpp"
#include "replay/replay_link.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace hb::board {

namespace {

Refusal refuse(int status, std::string why) { return {status, std::move(why)}; }

// A string member of the body, or none when it is absent or not a string.
std::optional<std::string> member(const nlohmann::json &body,
                                  const char *name) {
  // A member of the wrong type counts as absent, so a numeric "replay" beside a string "link"
  // leaves the link in use.
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

} // namespace

bool isGoodName(std::string_view name) {
  if (name.empty() || name.size() > 16)
    return false;
  // Only ASCII passes, so the 16 bytes allowed are also 16 characters.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
  });
}

bool isGoodKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 128)
    return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string foldName(std::string_view name) {
  std::string folded(name);
  // Only A-Z change, whatever the locale: "Bob_7" becomes "bob_7", the same length.
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::variant<SubmissionRequest, Refusal>
decodeSubmission(std::string_view body) {
  if (body.size() > kMaxBodyBytes)
    return refuse(413, "the body is over " + std::to_string(kMaxBodyBytes) +
                           " bytes");
  // With exceptions off, malformed text comes back as a discarded value, tested next.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return refuse(400, "the body is not a JSON object");
  SubmissionRequest request;
  const auto name = member(json, "name");
  if (!name || !isGoodName(*name))
    return refuse(422, "the name must be 1 to 16 of A-Z a-z 0-9 _ . -");
  const auto key = member(json, "key");
  if (!key || !isGoodKey(*key))
    return refuse(422, "the key must be 16 to 128 printable ASCII characters");
  request.name = *name;
  request.key = *key;
  const auto replay = member(json, "replay");
  const auto link = member(json, "link");
  // Equal means both are there or neither is.
  if (replay.has_value() == link.has_value())
    return refuse(422, "give the replay's text as \"replay\" or its link as "
                       "\"link\", one of the two");
  if (replay) {
    if (replay->size() > kMaxReplayBytes)
      return refuse(413, "the replay is over " +
                             std::to_string(kMaxReplayBytes) + " bytes");
    request.replayText = *replay;
  } else {
    LinkDecode decoded = replayTextOfLink(*link, kMaxReplayBytes);
    // The status hangs on the decoder's wording: an error containing "more than" gives 413, others
    // 422.
    if (!decoded.text)
      return refuse(decoded.error.find("more than") != std::string::npos ? 413
                                                                         : 422,
                    decoded.error);
    request.replayText = std::move(*decoded.text);
  }
  return request;
}

std::string inputsHash(const Replay &replay) {
  // Stored hashes are compared with new ones, so changing this text in any way would let old runs
  // in again. Challenge 0 gives "0", distinct from "none".
  std::string inputs = "format " + std::to_string(replay.formatVersion) +
                       "\npace " + std::to_string(replay.pace.count()) +
                       "ns\n" + replaySeedLine(replay.seed) + "\nchallenge " +
                       (replay.challenge ? std::to_string(*replay.challenge)
                                         : std::string("none")) +
                       "\n";
  // Entries of other kinds are skipped, so replays differing only in those hash the same.
  for (const ReplayEntry &entry : replay.entries)
    if (std::holds_alternative<platform::InputEvent>(entry.what))
      inputs += replayLine(entry);
  return sha256Hex(inputs);
}

} // namespace hb::board
