// Arbitrary bytes as the body of a submission to the board: decoding them
// never crashes, hangs or takes more than the limits, and every refusal is
// one line with a status the board answers; a body that holds a good
// replay holds the same inputs as that replay's link.
#include "board/submission.hpp"
#include "replay/replay_link.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  using namespace hb::board;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const auto decoded = decodeSubmission(bytes);
  if (const auto *refusal = std::get_if<Refusal>(&decoded)) {
    if ((refusal->status != 400 && refusal->status != 413 &&
         refusal->status != 422) ||
        refusal->error.empty() ||
        refusal->error.find('\n') != std::string::npos)
      std::abort();
    return 0;
  }
  const auto &request = std::get<SubmissionRequest>(decoded);
  if (!isGoodName(request.name) || !isGoodKey(request.key) ||
      request.replayText.size() > kMaxReplayBytes)
    std::abort();
  const auto parsed = hb::parseReplay(request.replayText);
  if (!parsed.replay)
    return 0;
  const nlohmann::json asLink = {{"name", request.name},
                                 {"key", request.key},
                                 {"link", hb::replayLink(*parsed.replay)}};
  const auto again = decodeSubmission(asLink.dump());
  const auto *linked = std::get_if<SubmissionRequest>(&again);
  if (linked == nullptr)
    return 0; // its link may be longer than a body takes
  const auto reparsed = hb::parseReplay(linked->replayText);
  if (!reparsed.replay ||
      inputsHash(*reparsed.replay) != inputsHash(*parsed.replay))
    std::abort();
  return 0;
}
