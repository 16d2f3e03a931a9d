/*
 * Sends one replay to a score board and finds the code of the daily game. submitReplay needs a
 * board, a readable replay and the player's identity, in that order, before anything is submitted,
 * and each one that fails ends it with status 2. An accepted answer is printed, then its ranks are
 * noted if the replay lies in the scores folder. dailyCode shares only the choice of board and
 * hands its error back to the caller.
 */
#include "app/submit.hpp"

#include "app/board_client.hpp"
#include "app/submitted_games.hpp"
#include "replay/best_scores.hpp"
#include "replay/challenge_code.hpp"
#include "replay/replay_source.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace hb {

namespace {

void say(const std::string &line) {
  std::cerr << "hull-breaker: " << line << '\n';
}

// best:N, the Nth entry --scores lists: its replay file.
std::optional<std::string> bestEntryReplay(const std::string &folder,
                                           const std::string &what,
                                           std::string &error) {
  std::size_t n = 0;
  // The caller has matched "best:", so five characters are there to skip; a bare "best:" leaves an
  // empty number, which from_chars rejects.
  const std::string number = what.substr(5);
  const auto [end, ec] =
      std::from_chars(number.data(), number.data() + number.size(), n);
  // The whole rest must be digits: "3x" stops short of the end. Zero is refused because n - 1
  // below would wrap round.
  if (ec != std::errc{} || end != number.data() + number.size() || n == 0) {
    error = "'" + what +
            "' names no entry: give best:N, N from 1 as "
            "'hull-breaker --scores' numbers them";
    return std::nullopt;
  }
  const ScoreTableParse table = readScoreTable(folder);
  if (!table.error.empty()) {
    error = table.error;
    return std::nullopt;
  }
  const std::vector<ScoreEntry> entries = rankedTables(table.entries);
  if (n > entries.size()) {
    error = "there is no entry " + std::to_string(n) +
            " of your best scores (" + std::to_string(entries.size()) +
            " kept; hull-breaker --scores)";
    return std::nullopt;
  }
  // best:2 takes entries[1]. The path begins just as noteIfKept expects, so the ranks of a best:N
  // replay are noted.
  return folder + "/replays/" + entries[n - 1].replay;
}

// A replay of the table's, sent and ranked: --scores shows each game's
// rank from now on. A note that cannot be written costs a line.
void noteIfKept(const std::string &folder, const std::string &source,
                const SubmitAnswer &answer) {
  const std::string kept = folder + "/replays/";
  if (folder.empty() || !source.starts_with(kept))
    return;
  std::vector<SubmittedGame> games;
  // Only the file name is kept: "/d/replays/a" becomes "a" when the folder is "/d".
  for (const RankedGame &g : answer.games)
    games.push_back({source.substr(kept.size()), g.game, g.rank, g.url});
  std::string error;
  if (!noteSubmittedGames(folder, games, error))
    say("the rank is not noted for --scores: " + error);
}

} // namespace

int submitReplay(const Options &options) {
  const std::string folder = scoresFolder();
  const std::string board = chooseBoard(options.board, folder);
  if (board.empty()) {
    say("no board is named: give --board URL (or set HULL_BREAKER_BOARD)");
    return 2;
  }
  std::string error;
  std::string source = options.submit;
  if (source.starts_with("best:")) {
    const auto path = bestEntryReplay(folder, source, error);
    if (!path) {
      say(error);
      return 2;
    }
    source = *path;
  }
  const auto replay = openReplayText(source, error);
  if (!replay) {
    say(error);
    return 2;
  }
  BoardIdentity identity;
  if (!boardIdentity(folder, options.name, identity, error)) {
    say(error);
    return 2;
  }
  const SubmitAnswer answer = submitToBoard(board, identity, replay->text);
  if (!answer.accepted) {
    say(answer.line);
    return 1;
  }
  // std::endl flushes, so a failed write shows in the stream's state and the status becomes 1
  // although the board accepted the replay.
  std::cout << answer.line << std::endl;
  noteIfKept(folder, source, answer);
  return std::cout ? 0 : 1;
}

std::optional<std::uint32_t> dailyCode(const Options &options,
                                       std::string &error) {
  const std::string board = chooseBoard(options.board, scoresFolder());
  if (board.empty())
    return publicDayCode(utcDate(std::chrono::system_clock::now()));
  return boardDayCode(board, error);
}

} // namespace hb
