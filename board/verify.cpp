#include "board/verify.hpp"

#include "board/crypto.hpp"
#include "replay/replay_link.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_verdict.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace hb::board {

namespace {

Refusal refuse(int status, std::string why) { return {status, std::move(why)}; }

// A string member of the body, or none when it is absent or not a string.
std::optional<std::string> member(const nlohmann::json &body,
                                  const char *name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

std::string endText(const RunEnd &end) {
  switch (end.kind) {
  case RunEnd::Kind::normal:
    return "the player quitting";
  case RunEnd::Kind::breakKey:
    return "a break";
  case RunEnd::Kind::closed:
    return "the terminal going away";
  case RunEnd::Kind::signal:
    return "a signal";
  case RunEnd::Kind::error:
    return "an internal error";
  case RunEnd::Kind::crashed:
    return "a crash";
  }
  return "something unknown";
}

std::string paceText(Duration pace) {
  return std::to_string(pace.count()) + "ns";
}

// Everything that decides whether the replay ranks, before and after its
// re-play: the replay parsed, its header held to the rules, the run checked.
struct Checked {
  std::optional<Refusal> refusal;
  Replay replay; // its header and entries
  std::vector<CheckedGame> games;
};

Checked checkAgainstRules(const std::string &text, const BoardRules &rules) {
  Checked c;
  ReplayParse parsed = parseReplay(text);
  if (!parsed.replay) {
    c.refusal = refuse(422, parsed.error);
    return c;
  }
  c.replay = std::move(*parsed.replay);
  if (c.replay.pace != rules.pace) {
    c.refusal = refuse(422, "line 3: the pace is " + paceText(c.replay.pace) +
                                ", not the board's " + paceText(rules.pace));
    return c;
  }
  if (std::find(rules.versions.begin(), rules.versions.end(),
                c.replay.programVersion) == rules.versions.end()) {
    c.refusal = refuse(422, "line 2: program " + c.replay.programVersion +
                                " is not a version this board takes");
    return c;
  }
  ReplayCursor cursor(text);
  CheckBounds bounds;
  bounds.gameTime = longestGame(replayPacing(c.replay));
  bounds.cpuTime = rules.cpuTime;
  CheckVerdict verdict = checkReplayWithin(cursor, bounds);
  if (!verdict.divergence.empty()) {
    c.refusal = refuse(422, verdict.divergence);
    return c;
  }
  if (!verdict.end || verdict.end->kind != RunEnd::Kind::normal) {
    const int line =
        c.replay.entries.empty() ? 0 : c.replay.entries.back().line;
    c.refusal = refuse(422, "line " + std::to_string(line) +
                                ": the run ended by " +
                                (verdict.end ? endText(*verdict.end)
                                             : std::string("no end")) +
                                ", not by the player quitting");
    return c;
  }
  for (const CheckedGame &game : verdict.games)
    if (game.finished)
      c.games.push_back(game);
  if (c.games.empty())
    c.refusal = refuse(422, "the replay holds no finished game");
  return c;
}

} // namespace

bool isGoodName(std::string_view name) {
  if (name.empty() || name.size() > 16)
    return false;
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
    if (!decoded.text)
      return refuse(decoded.error.find("more than") != std::string::npos ? 413
                                                                         : 422,
                    decoded.error);
    request.replayText = std::move(*decoded.text);
  }
  return request;
}

std::string inputsHash(const Replay &replay) {
  std::string inputs = "format " + std::to_string(replay.formatVersion) +
                       "\npace " + paceText(replay.pace) + "\n" +
                       replaySeedLine(replay.seed) + "\nchallenge " +
                       (replay.challenge ? std::to_string(*replay.challenge)
                                         : std::string("none")) +
                       "\n";
  for (const ReplayEntry &entry : replay.entries)
    if (std::holds_alternative<platform::InputEvent>(entry.what))
      inputs += replayLine(entry);
  return sha256Hex(inputs);
}

std::variant<Submission, Refusal> verifySubmission(const SubmissionRequest &r,
                                                   const BoardRules &rules) {
  Checked checked = checkAgainstRules(r.replayText, rules);
  if (checked.refusal)
    return *checked.refusal;
  Submission s;
  s.name = r.name;
  s.nameFolded = foldName(r.name);
  s.keyHash = sha256Hex(r.key);
  s.inputsHash = inputsHash(checked.replay);
  s.replayText = r.replayText;
  s.programVersion = checked.replay.programVersion;
  s.paceNs = checked.replay.pace.count();
  s.challenge = checked.replay.challenge;
  if (s.challenge && rules.dayOfChallenge)
    s.day = rules.dayOfChallenge(*s.challenge);
  int index = 0;
  for (const CheckedGame &game : checked.games)
    s.games.push_back({++index, game.score, game.passes});
  return s;
}

std::string recheckReplay(const std::string &replayText,
                          const BoardRules &rules) {
  const Checked checked = checkAgainstRules(replayText, rules);
  return checked.refusal ? checked.refusal->error : std::string();
}

} // namespace hb::board
