// The table of best scores in a data folder of the test's own: games
// played headless offered to it as the program offers a run's, their
// replays kept or removed with their entries, two programs writing it at
// once, and what --scores prints of it.
#include "replay/best_scores.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/replay_scenarios.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hb::Checkpoint;
using hb::KeptGames;
using hb::Replay;
using hb::ReplayEntry;
using hb::ScoreEntry;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::runProgram;

struct DataFolder : hb::testing::TempDir {
  DataFolder() : hb::testing::TempDir("scores") {
    folder = path + "/hull-breaker";
    std::string error;
    EXPECT_TRUE(hb::prepareScoresFolder(folder, error)) << error;
  }
  std::string replayPath(const std::string &name) const {
    return folder + "/replays/" + name;
  }
  bool has(const std::string &name) const {
    return access(replayPath(name).c_str(), F_OK) == 0;
  }
  // The run recorded into replays/ as the program records it, then offered.
  KeptGames offer(const Replay &replay, const std::string &name,
                  const std::string &date) const {
    std::ofstream(replayPath(name), std::ios::binary)
        << hb::writeReplay(replay);
    return hb::keepGames(folder, name, hb::gamesOfRun(replay, name, date),
                         replayPath(name));
  }
  std::vector<ScoreEntry> table() const {
    const auto read = hb::readScoreTable(folder);
    EXPECT_EQ(read.error, "");
    return hb::rankedTables(read.entries);
  }
  std::string folder;
};

// A run as its replay holds it: for each game, its passes' ends then its
// end-of-game line with the score.
Replay runOf(const std::vector<int> &scores, int passes = 4,
             hb::platform::Duration pace = hb::Pacing{}.stepPeriod) {
  Replay replay;
  replay.programVersion = "test";
  replay.pace = pace;
  replay.seed = hb::platform::WallTime{9, 30, 17, 0};
  std::uint64_t point = 10;
  int best = 0;
  for (const int score : scores) {
    for (int pass = 1; pass <= passes; ++pass) {
      Checkpoint c;
      c.pass = pass;
      c.score = score;
      replay.entries.push_back({point += 100, c, 0});
    }
    Checkpoint over;
    over.kind = Checkpoint::Kind::gameOver;
    over.score = score;
    over.highScore = best = std::max(best, score);
    replay.entries.push_back({point += 100, over, 0});
  }
  replay.entries.push_back({point + 1, hb::RunEnd{}, 0});
  return replay;
}

std::string dateOf(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "2027-01-04T10:%02d:%02dZ", n / 60, n % 60);
  return text;
}

TEST(BestScores, AGameThatMakesTheTableKeepsItsReplayAndTheReplayChecks) {
  DataFolder d;
  hb::testing::Scenario s;
  s.pace = std::chrono::milliseconds(20);
  s.games = {hb::testing::Aim::atSubmarines, hb::testing::Aim::none};
  const auto played = hb::testing::record(s);
  ASSERT_EQ(played.facts.scores.size(), 2u);
  ASSERT_GT(played.facts.scores[0], 0);
  const std::string name = "20270104T100000Z-1.replay";
  const KeptGames kept = d.offer(played.replay, name, dateOf(0));
  EXPECT_EQ(kept.error, "");
  ASSERT_TRUE(kept.best);
  EXPECT_EQ(kept.best->score, played.facts.scores[0]);
  EXPECT_EQ(hb::newBestLine(kept),
            "New best: " + std::to_string(played.facts.scores[0]) +
                ", 1st of your 2 (hull-breaker --scores)");

  const auto table = d.table();
  ASSERT_EQ(table.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(table[i].score, played.facts.scores[i]);
    EXPECT_EQ(table[i].game, static_cast<int>(i) + 1);
    EXPECT_EQ(table[i].replay, name);
    EXPECT_GE(table[i].passes, 4);
    EXPECT_EQ(table[i].kind.paceNs, 20'000'000);
  }

  // --scores names the kept replay, and the program checks it there.
  const auto listing =
      runProgram("--scores", "XDG_DATA_HOME=" + quote(d.path) + " ");
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("pace 20000000ns\n"), std::string::npos)
      << listing.out;
  const std::string path = d.replayPath(name);
  EXPECT_NE(listing.out.find(path + " (game 1)"), std::string::npos)
      << listing.out;
  const auto check = runProgram("--replay " + quote(path) + " --check");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.find("game 1: score " +
                           std::to_string(played.facts.scores[0]) + ","),
            0u)
      << check.out;
}

TEST(BestScores, ElevenGamesKeepTenAndTheReplayPushedOutGoes) {
  DataFolder d;
  // Offered in this order; the two 50s tie, the earlier first.
  const std::vector<int> scores = {30, 50, 10, 80, 50, 5, 70, 20, 60, 40, 90};
  std::vector<std::string> names;
  std::vector<KeptGames> kept;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    names.push_back("run" + std::to_string(i) + ".replay");
    kept.push_back(
        d.offer(runOf({scores[i]}), names[i], dateOf(static_cast<int>(i))));
    EXPECT_EQ(kept.back().error, "");
  }
  const auto table = d.table();
  ASSERT_EQ(table.size(), 10u);
  std::vector<int> tableScores;
  for (const ScoreEntry &e : table)
    tableScores.push_back(e.score);
  EXPECT_EQ(tableScores,
            (std::vector<int>{90, 80, 70, 60, 50, 50, 40, 30, 20, 10}));
  EXPECT_EQ(table[4].replay, names[1]) << "the earlier of the two 50s first";
  EXPECT_EQ(table[5].replay, names[4]);
  // The 5 was kept while the table had room, and pushed out by the 90.
  EXPECT_TRUE(kept[5].best);
  EXPECT_FALSE(d.has(names[5]));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(d.has(names[i]), i != 5) << names[i];
  }
  EXPECT_EQ(hb::newBestLine(kept[10]),
            "New best: 90, 1st of your 10 (hull-breaker --scores)");
  EXPECT_EQ(hb::newBestLine(kept[4]),
            "New best: 50, 3rd of your 5 (hull-breaker --scores)");

  // A game below the ten: no line, and its replay does not stay.
  const KeptGames low = d.offer(runOf({7}), "low.replay", dateOf(20));
  EXPECT_EQ(low.error, "");
  EXPECT_EQ(hb::newBestLine(low), "");
  EXPECT_FALSE(d.has("low.replay"));
  EXPECT_EQ(d.table(), table);
}

TEST(BestScores, AReplayStaysWhileOneOfItsGamesIsInATable) {
  DataFolder d;
  // One run of two games, 100 and 1: the 1 is pushed out by ten better
  // games, the 100 keeps the replay.
  const KeptGames both = d.offer(runOf({1, 100}), "both.replay", dateOf(0));
  ASSERT_TRUE(both.best);
  EXPECT_EQ(both.best->game, 2) << "the run's best game is its line";
  for (int i = 1; i <= 10; ++i)
    d.offer(runOf({10 + i}), "r" + std::to_string(i) + ".replay", dateOf(i));
  const auto table = d.table();
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table.front().replay, "both.replay");
  EXPECT_EQ(table.front().game, 2);
  EXPECT_TRUE(d.has("both.replay"));
  EXPECT_FALSE(d.has("r1.replay"));
}

// Each pace, and each challenge code, has a table of its own.
TEST(BestScores, EachKindHasItsOwnTen) {
  DataFolder d;
  for (int i = 0; i < 10; ++i)
    d.offer(runOf({100 + i}), "n" + std::to_string(i) + ".replay", dateOf(i));
  const KeptGames fast = d.offer(runOf({3}, 4, std::chrono::milliseconds(20)),
                                 "fast.replay", dateOf(30));
  EXPECT_EQ(hb::newBestLine(fast),
            "New best: 3, 1st of your 1 (hull-breaker --scores)");
  Replay challenge = runOf({1});
  challenge.challenge = 0x3fa2c1;
  challenge.seed.reset(); // a challenge reads no clock
  const KeptGames coded = d.offer(challenge, "c.replay", dateOf(31));
  EXPECT_EQ(coded.rank, 1u);
  EXPECT_EQ(coded.count, 1u);
  EXPECT_EQ(d.table().size(), 12u);

  const std::string listing = hb::scoresListing(d.folder, d.table());
  const auto normal = listing.find("pace 109850664ns (the normal pace)\n");
  const auto paced = listing.find("\npace 20000000ns\n");
  const auto challenged = listing.find("\nchallenge 3fa2c1\n");
  EXPECT_EQ(normal, 0u) << listing;
  EXPECT_NE(paced, std::string::npos) << listing;
  EXPECT_NE(challenged, std::string::npos) << listing;
  EXPECT_LT(paced, challenged) << "ordinary games first";
}

TEST(BestScores, TwoProgramsFinishingAtOnceBothLand) {
  for (int round = 0; round < 40; ++round) {
    DataFolder d;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
      const std::string name = "child" + std::to_string(child) + ".replay";
      const Replay run = runOf({10 + child});
      std::ofstream(d.replayPath(name)) << hb::writeReplay(run);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        char byte;
        // Both wait here until the parent lets them go together.
        [[maybe_unused]] const auto n = read(gate[0], &byte, 1);
        const KeptGames kept =
            hb::keepGames(d.folder, name, hb::gamesOfRun(run, name, dateOf(0)),
                          d.replayPath(name));
        _exit(kept.best && kept.error.empty() ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(status, 0) << "round " << round;
    }
    const auto table = d.table();
    ASSERT_EQ(table.size(), 2u) << "round " << round << "\n"
                                << readFile(d.folder + "/scores.txt");
    EXPECT_EQ(table[0].score, 11);
    EXPECT_EQ(table[1].score, 10);
    EXPECT_TRUE(d.has("child0.replay") && d.has("child1.replay"));
  }
}

// The table is the player's file: a line that is no entry is left out and
// never names a file to remove, a table of another format is left as it is,
// and a replay's name can lead nowhere outside replays/.
TEST(BestScores, ALineThatIsNoEntryNamesNothingToRemove) {
  DataFolder d;
  const std::string outside = d.folder + "/outside.replay";
  std::ofstream(outside) << "not the table's\n";
  std::ofstream(d.folder + "/scores.txt")
      << "hull-breaker scores 1\n"
      << "999 4 2027-01-04T10:00:00Z 109850664 - 1 ../outside.replay\n"
      << "999 4 2027-01-04T10:00:00Z 109850664 - 1 /tmp/x.replay\n"
      << "998 4 2027-01-04T10:00:00Z 109850664 - 1\n"
      << "garbage\n";
  for (int i = 0; i < 11; ++i)
    d.offer(runOf({i}), "r" + std::to_string(i) + ".replay", dateOf(i));
  EXPECT_EQ(readFile(outside), "not the table's\n");
  EXPECT_EQ(d.table().size(), 10u);
  EXPECT_EQ(readFile(d.folder + "/scores.txt").find("outside"),
            std::string::npos);

  for (const char *name :
       {"../a.replay", "a/b.replay", ".replay", "a.txt", "", "a b.replay"})
    EXPECT_FALSE(hb::isKeptReplayName(name)) << name;
  EXPECT_TRUE(hb::isKeptReplayName("20270104T064409Z-1234.replay"));

  const std::string newer = "hull-breaker scores 2\nwhatever\n";
  std::ofstream(d.folder + "/scores.txt") << newer;
  const KeptGames kept = d.offer(runOf({5000}), "new.replay", dateOf(50));
  EXPECT_NE(kept.error.find("format (2)"), std::string::npos) << kept.error;
  EXPECT_EQ(readFile(d.folder + "/scores.txt"), newer);
  EXPECT_FALSE(d.has("new.replay"));
}

// A run that crashed puts its replay in place as it dies and never offers
// its games; one killed outright leaves its partial file. The next run to
// write the table removes them once they are old enough that no program
// can still be finishing them.
TEST(BestScores, WhatACrashedOrKilledRunLeftIsRemovedOnceOld) {
  DataFolder d;
  const auto put = [&](const std::string &name, std::time_t age) {
    const std::string path = d.replayPath(name);
    std::ofstream(path) << "left behind\n";
    const timespec times[2] = {{std::time(nullptr) - age, 0},
                               {std::time(nullptr) - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  constexpr std::time_t kHour = 3600, kDay = 24 * kHour;
  put("crashed.replay", 2 * kHour);
  put("finishing.replay", 60);
  put("killed.replay.partial-99", 8 * kDay);
  put("playing.replay.partial-98", 2 * kDay);
  put("notes.txt", 30 * kDay);
  d.offer(runOf({10}), "new.replay", dateOf(0));
  EXPECT_FALSE(d.has("crashed.replay"));
  EXPECT_FALSE(d.has("killed.replay.partial-99"));
  for (const char *stays : {"finishing.replay", "playing.replay.partial-98",
                            "notes.txt", "new.replay"})
    EXPECT_TRUE(d.has(stays)) << stays;
}

TEST(BestScores, TheRankAsAnEnglishOrdinal) {
  const std::pair<std::size_t, const char *> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},     {4, "4th"},
      {10, "10th"}, {11, "11th"}, {12, "12th"},   {13, "13th"},
      {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
  for (const auto &[n, text] : cases)
    EXPECT_EQ(hb::ordinal(n), text);
}

TEST(BestScores, ScoresWithNoTableIsOneLine) {
  hb::testing::TempDir d("scores");
  const auto o = runProgram("--scores", "XDG_DATA_HOME=" + quote(d.path) + " ");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "No scores kept yet (" + d.path + "/hull-breaker)\n");
  EXPECT_EQ(o.err, "");
  // Looking leaves no folder behind.
  EXPECT_NE(access((d.path + "/hull-breaker").c_str(), F_OK), 0);
}

} // namespace
