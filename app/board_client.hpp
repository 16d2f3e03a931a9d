// The program's side of a score board: where the board is, the player's
// name and the key that owns it, and the board's answers to a submitted
// replay and to "what is today's code". HTTP by libcurl, with time-outs, so
// that a board that does not answer costs seconds, not the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb {

// The board named by --board, else HULL_BREAKER_BOARD, else the "board"
// line of the data folder's board file; empty when none is set.
std::string chooseBoard(const std::string &given, const std::string &folder);

// The player on the boards: the name, and the key made at random the first
// time, kept in the data folder's board file (readable by its owner only),
// never shown.
struct BoardIdentity {
  std::string name;
  std::string key;
};
// The identity kept, with `name` in place of its name when given; a key is
// made when none is kept. The file is written back when anything changed;
// false, with the reason, when no name is known or the file cannot be
// written.
bool boardIdentity(const std::string &folder, const std::string &name,
                   BoardIdentity &identity, std::string &error);

// What the board said to a submission, as one line for the player: the
// entry's rank and address, or the board's reason. `accepted` when it was
// ranked, with each game's rank and entry then.
struct RankedGame {
  int game = 1; // which game of the run
  std::int64_t rank = 0;
  std::string url;
};
struct SubmitAnswer {
  bool accepted = false;
  std::string line;
  std::vector<RankedGame> games;
};
SubmitAnswer submitToBoard(const std::string &board,
                           const BoardIdentity &identity,
                           const std::string &replayText);

// The board's code for today (GET /api/v1/day); none, with the reason,
// when the board does not answer with one.
std::optional<std::uint32_t> boardDayCode(const std::string &board,
                                          std::string &error);

} // namespace hb
