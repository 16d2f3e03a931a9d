#include "replay/replay_source.hpp"

#include "replay/replay_link.hpp"
#include "replay/replay_link_text.hpp"
#include "replay/replay_runs.hpp"

namespace hb {

std::string replayName(const std::string &argument) {
  return isReplayLink(argument) ? "the replay link" : argument;
}

std::optional<Replay> readReplay(const std::string &argument,
                                 std::string &error) {
  if (!isReplayLink(argument))
    return readReplayFile(argument, error);
  const LinkDecode decoded = replayTextOfLink(argument);
  if (!decoded.text) {
    error = decoded.error;
    return std::nullopt;
  }
  ReplayParse parsed = parseReplay(*decoded.text);
  if (!parsed.replay)
    error = replayName(argument) + ": " + parsed.error;
  return std::move(parsed.replay);
}

std::unique_ptr<OpenReplay> openReplayText(const std::string &argument,
                                           std::string &error) {
  std::optional<std::string> text;
  if (isReplayLink(argument)) {
    LinkDecode decoded = replayTextOfLink(argument);
    text = std::move(decoded.text);
    error = decoded.error;
  } else {
    text = readReplayText(argument, error);
  }
  if (!text)
    return nullptr;
  auto opened = std::make_unique<OpenReplay>(std::move(*text));
  if (!opened->cursor.error().empty()) {
    error = replayName(argument) + ": " + opened->cursor.error();
    return nullptr;
  }
  return opened;
}

ShareResult shareReplayFile(const std::string &path) {
  ShareResult result;
  // Written again from what was read, an entry at a time: a file that does
  // not read as a replay makes no link, and the link holds the replay as
  // the program writes it.
  const auto replay = openReplayText(path, result.error);
  if (!replay)
    return result;
  const std::string text = replayLinkText(replay->cursor);
  // A link that --replay would refuse is not made.
  if (text.size() > kReplayMaxBytes) {
    result.error = path + ": the replay is too long for a link (" +
                   std::to_string(text.size()) + " bytes of link text, at " +
                   "most " + std::to_string(kReplayMaxBytes) + ")";
    return result;
  }
  result.link = replayLinkOfText(text);
  return result;
}

} // namespace hb
