/*
 * Holds a replay's text to the board's rules and turns one that passes into the record to store.
 * Both public functions go through checkAgainstRules, which parses the text, compares its header
 * with the rules, re-plays it within bounds and stops at the first refusal. verifySubmission then
 * builds the record from the request, the parsed header and the finished games, while
 * recheckReplay passes on just the refusal's message.
 */
#include "board/verify.hpp"

#include "board/crypto.hpp"
#include "replay/replay_link.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_verdict.hpp"

#include <algorithm>

namespace hb::board {

namespace {

Refusal refuse(int status, std::string why) { return {status, std::move(why)}; }

// Each phrase completes "the run ended by ..." in the refusal that checkAgainstRules writes.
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
  // Empty when the replay ranks. When set, games is empty, and replay is filled in only if the
  // text parsed.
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
  // Pace and version are compared before the re-play, so a mismatch is refused without spending
  // any of the CPU budget.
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
  // The game-time bound follows from the replay's own pacing, the CPU bound from the board's
  // rules.
  bounds.gameTime = longestGame(replayPacing(c.replay));
  bounds.cpuTime = rules.cpuTime;
  CheckVerdict verdict = checkReplayWithin(cursor, bounds);
  if (!verdict.divergence.empty()) {
    c.refusal = refuse(422, verdict.divergence);
    return c;
  }
  if (!verdict.end || verdict.end->kind != RunEnd::Kind::normal) {
    // The last entry's line stands for the place where the run ended, or 0 when there are no
    // entries.
    const int line =
        c.replay.entries.empty() ? 0 : c.replay.entries.back().line;
    c.refusal = refuse(
        422, "line " + std::to_string(line) + ": the run ended by " +
                 (verdict.end ? endText(*verdict.end) : std::string("no end")) +
                 ", not by the player quitting");
    return c;
  }
  // An unfinished game is dropped without a refusal, as long as another one in the run was
  // finished.
  for (const CheckedGame &game : verdict.games)
    if (game.finished)
      c.games.push_back(game);
  if (c.games.empty())
    c.refusal = refuse(422, "the replay holds no finished game");
  return c;
}

} // namespace

std::variant<Submission, Refusal> verifySubmission(const SubmissionRequest &r,
                                                   const BoardRules &rules) {
  Checked checked = checkAgainstRules(r.replayText, rules);
  if (checked.refusal)
    return *checked.refusal;
  Submission s;
  s.name = r.name;
  s.nameFolded = foldName(r.name);
  // The record gets the key's hash, not the key itself.
  s.keyHash = sha256Hex(r.key);
  s.inputsHash = inputsHash(checked.replay);
  s.replayText = r.replayText;
  s.programVersion = checked.replay.programVersion;
  s.paceNs = checked.replay.pace.count();
  s.challenge = checked.replay.challenge;
  // Calling an empty std::function throws, so the day is looked up only when the rules supply the
  // function.
  if (s.challenge && rules.dayOfChallenge)
    s.day = rules.dayOfChallenge(*s.challenge);
  // Numbers count finished games from 1: if the second of three was left unfinished, the third is
  // stored as 2.
  int index = 0;
  for (const CheckedGame &game : checked.games)
    s.games.push_back({++index, game.score, game.passes});
  return s;
}

std::string recheckReplay(const std::string &replayText,
                          const BoardRules &rules) {
  // An empty string means a pass, so a refusal has to carry a message.
  const Checked checked = checkAgainstRules(replayText, rules);
  return checked.refusal ? checked.refusal->error : std::string();
}

} // namespace hb::board
