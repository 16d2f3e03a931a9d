// What became of the best games sent to a board: each game's rank on the
// board when last seen, and its entry's address, kept in the data folder's
// submitted.txt beside the table, for --scores to show.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hb {

struct SubmittedGame {
  std::string replay; // the replay's file name in replays/
  int game = 1;       // which game of its run
  std::int64_t rank = 0;
  std::string url;
};

// The games noted, by replay name and game.
std::map<std::pair<std::string, int>, SubmittedGame>
readSubmittedGames(const std::string &folder);
// The games noted again (a game sent once more has its newer rank), the
// file written whole beside the old one and renamed over it under a lock;
// false, with the reason, when it cannot be.
bool noteSubmittedGames(const std::string &folder,
                        const std::vector<SubmittedGame> &games,
                        std::string &error);

} // namespace hb
