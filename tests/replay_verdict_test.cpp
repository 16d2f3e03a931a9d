// The check's verdict as the board reads it: each game's score and passes
// as the re-play gives them, how the run ended, and the bounds that stop a
// check that would go on too long.
#include "replay/replay_verdict.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace hb {
namespace {

std::string kept(const std::string &name) {
  return testing::readFile(std::string(HB_TEST_SOURCE_DIR) + "/data/replays/" +
                           name + ".replay");
}

// Each game's end-of-game score and the last pass it ended, as the file
// records them.
std::vector<std::pair<int, int>> recordedGames(const std::string &text) {
  std::vector<std::pair<int, int>> games;
  std::istringstream lines(text);
  int pass = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string point, what, word;
    int number = 0;
    words >> point >> what;
    if (what == "pass" && words >> pass)
      continue;
    if (what == "over" && words >> word >> number && word == "score")
      games.emplace_back(number, pass);
  }
  return games;
}

TEST(ReplayVerdict, GivesEachGamesScoreAndPassesAndTheRunsEnd) {
  for (const char *name : {"two-games-typed-ahead", "bonus-passes-and-drift",
                           "every-submarine-and-towers", "scoreless"}) {
    SCOPED_TRACE(name);
    const std::string text = kept(name);
    ReplayCursor cursor(text);
    const CheckVerdict v = checkReplayWithin(cursor, {});
    EXPECT_EQ(v.divergence, "");
    const auto recorded = recordedGames(text);
    ASSERT_EQ(v.games.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      EXPECT_EQ(v.games[i].score, recorded[i].first);
      EXPECT_EQ(v.games[i].passes, recorded[i].second);
      EXPECT_TRUE(v.games[i].finished);
    }
    ASSERT_TRUE(v.end);
    EXPECT_EQ(v.end->kind, RunEnd::Kind::normal);
  }
}

TEST(ReplayVerdict, ABrokenOffGameIsNotFinishedAndTheEndSaysHowItCame) {
  const std::string text = kept("break");
  ReplayCursor cursor(text);
  const CheckVerdict v = checkReplayWithin(cursor, {});
  EXPECT_EQ(v.divergence, "");
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_FALSE(v.games[0].finished);
  ASSERT_TRUE(v.end);
  EXPECT_EQ(v.end->kind, RunEnd::Kind::breakKey);

  std::string crashed = kept("scoreless");
  crashed.replace(crashed.find("end normal"), 10, "end crashed signal 11");
  ReplayCursor crash(crashed);
  const CheckVerdict c = checkReplayWithin(crash, {});
  EXPECT_EQ(c.divergence, "");
  ASSERT_TRUE(c.end);
  EXPECT_EQ(c.end->kind, RunEnd::Kind::crashed);
}

TEST(ReplayVerdict, ACheckStopsAtItsBoundsOfGameTimeAndCpuTime) {
  const std::string text = kept("every-submarine-and-towers");
  // Its game lasts four passes and more: far past ten seconds of play.
  {
    ReplayCursor cursor(text);
    const CheckVerdict v =
        checkReplayWithin(cursor, {.gameTime = std::chrono::seconds(10)});
    EXPECT_NE(v.divergence.find("longest game"), std::string::npos)
        << v.divergence;
  }
  {
    ReplayCursor cursor(text);
    const CheckVerdict v =
        checkReplayWithin(cursor, {.cpuTime = std::chrono::microseconds(1)});
    EXPECT_NE(v.divergence.find("longer to check"), std::string::npos)
        << v.divergence;
  }
  // The real bound takes the longest kept game, with room to spare.
  ReplayCursor cursor(text);
  EXPECT_EQ(
      checkReplayWithin(cursor, {.gameTime = longestGame(Pacing{})}).divergence,
      "");
  EXPECT_GT(longestGame(Pacing{}), std::chrono::hours(1));
}

} // namespace
} // namespace hb
