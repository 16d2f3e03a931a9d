// Arbitrary bytes into the replay file's parser: it must never crash or
// hang; what it refuses gets one error line naming a line; what it takes
// writes back as a file that reads the same.
#include "replay/replay_file.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto parsed = hb::parseReplay(text);
  if (!parsed.replay) {
    if (!parsed.error.starts_with("line ") ||
        parsed.error.find('\n') != std::string::npos)
      std::abort();
    return 0;
  }
  if (!parsed.error.empty())
    std::abort();
  const std::string written = hb::writeReplay(*parsed.replay);
  const auto again = hb::parseReplay(written);
  if (!again.replay || hb::writeReplay(*again.replay) != written)
    std::abort();
  return 0;
}
