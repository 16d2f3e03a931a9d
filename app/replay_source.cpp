// Where a replay given on the command line comes from: a file, or a link.
#include "app/replay_link.hpp"
#include "app/replay_runs.hpp"

namespace hb {

std::string replayName(const std::string &argument) {
  return isReplayLink(argument) ? "the replay link" : argument;
}

std::optional<platform::Replay> readReplay(const std::string &argument,
                                           std::string &error) {
  if (!isReplayLink(argument))
    return readReplayFile(argument, error);
  const LinkDecode decoded = replayTextOfLink(argument);
  if (!decoded.text) {
    error = decoded.error;
    return std::nullopt;
  }
  platform::ReplayParse parsed = platform::parseReplay(*decoded.text);
  if (!parsed.replay)
    error = replayName(argument) + ": " + parsed.error;
  return std::move(parsed.replay);
}

ShareResult shareReplayFile(const std::string &path) {
  ShareResult result;
  // Written again from what was read: a file that does not read as a
  // replay makes no link, and the link holds the replay as the program
  // writes it.
  if (const auto replay = readReplayFile(path, result.error))
    result.link = replayLink(*replay);
  return result;
}

} // namespace hb
