// The best scores with the real program in a real terminal (a tmux pane):
// a game that makes its table says so in one line once the terminal is
// back, and its kept replay checks; a data folder that cannot be written
// costs one line and nothing else; --no-scores leaves the folder as it was.
#include "tests/support/program_run.hpp"
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;
using hb::testing::quote;
using hb::testing::readFile;
using hb::testing::runProgram;
using hb::testing::Screen;

const std::string kTerm = "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=";

struct DataHome : hb::testing::TempDir {
  DataHome() : hb::testing::TempDir("scores-home") {}
  std::string environment() const {
    return kTerm + " XDG_DATA_HOME=" + quote(path);
  }
  std::string folder() const { return path + "/hull-breaker"; }
};

// The score on the end-of-game line, once it shows.
int endOfGameScore(const Pane &pane) {
  const std::regex line(R"(score= *(-?\d+)  high score=)");
  for (const std::string &row : pane.screen()) {
    std::smatch m;
    if (std::regex_search(row, m, line))
      return std::stoi(m[1]);
  }
  return -1;
}

// One game in the pane, at a quick pace: a charge now and then when
// `aim` until one hits, up to the question (then "n", for playOneGame).
// The end-of-game line's score.
int playUntilTheQuestion(const Pane &pane, bool aim) {
  EXPECT_TRUE(pane.waitForText("Press any key to start"));
  pane.keys("x");
  EXPECT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]"));
  pane.keys("n");
  const auto end = std::chrono::steady_clock::now() + 60s;
  int polls = 0;
  for (Screen screen = pane.screen();
       !Pane::contains(screen, "PLAY AGAIN [y/n]") &&
       std::chrono::steady_clock::now() < end;
       screen = pane.screen()) {
    // Charges until the status shows a score, then none: a short game.
    std::string status = screen.empty() ? "" : screen.front();
    while (!status.empty() && status.back() == ' ')
      status.pop_back();
    if (status.ends_with(" 0") && aim && ++polls % 5 == 0)
      pane.keys("Down");
    std::this_thread::sleep_for(20ms);
  }
  const int score = endOfGameScore(pane);
  EXPECT_GE(score, 0) << "no end-of-game line";
  return score;
}

int playOneGame(const Pane &pane, bool aim) {
  const int score = playUntilTheQuestion(pane, aim);
  pane.keys("n");
  return score;
}

// The lines the pane shows after the program gave the terminal back, up
// to the script's own: whole lines, as written, however the pane wrapped
// them.
std::vector<std::string> linesAfter(const Pane &pane) {
  EXPECT_TRUE(pane.waitForText("cursor and screen back", 10s));
  std::vector<std::string> lines;
  std::stringstream joined(pane.tmux("capture-pane -p -J -t hb"));
  for (std::string row; std::getline(joined, row);) {
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    if (row.starts_with("cursor and screen back"))
      break;
    if (!row.empty())
      lines.push_back(row);
  }
  return lines;
}

// Every file and folder under `root`, with its size and time of change.
std::string listing(const std::string &root) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(root))
    return "(none)";
  for (const auto &entry :
       std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    lines.push_back(entry.path().string() + " " + std::to_string(st.st_size) +
                    " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

TEST(ProgramBestScores, AGameThatMakesTheTableIsOneLineAndItsReplayChecks) {
  REQUIRE_TMUX();
  DataHome home;
  int first = -1;
  {
    Pane pane(80, 25, home.environment(), "--mute --pace 20");
    first = playOneGame(pane, true);
    EXPECT_EQ(pane.status(), 0);
    pane.expectRestored();
    EXPECT_EQ(linesAfter(pane),
              std::vector<std::string>{"New best: " + std::to_string(first) +
                                       ", 1st of your 1 (hull-breaker "
                                       "--scores)"});
  }
  ASSERT_GT(first, 0) << "the game had no hit";
  {
    // A scoreless game at the same pace comes second of two.
    Pane pane(80, 25, home.environment(), "--mute --pace 20");
    EXPECT_EQ(playOneGame(pane, false), 0);
    EXPECT_EQ(pane.status(), 0);
    EXPECT_EQ(linesAfter(pane),
              std::vector<std::string>{
                  "New best: 0, 2nd of your 2 (hull-breaker --scores)"});
  }
  {
    // A challenge's games, recorded for the player too, have a table of
    // their own, which keeps a copy of the player's file.
    Pane pane(80, 25, home.environment(),
              "--mute --pace 20 --challenge 3fa2c1 --record " +
                  quote(home.path + "/mine.replay"));
    const int coded = playOneGame(pane, false);
    EXPECT_EQ(pane.status(), 0);
    EXPECT_EQ(linesAfter(pane), std::vector<std::string>{
                                    "New best: " + std::to_string(coded) +
                                    ", 1st of your 1 (hull-breaker --scores)"});
  }
  const auto scores =
      runProgram("--scores", "XDG_DATA_HOME=" + quote(home.path) + " ");
  const auto challenge =
      scores.out.find("\nchallenge 3fa2c1, pace 20000000ns\n");
  ASSERT_NE(challenge, std::string::npos) << scores.out;
  const std::regex kept(R"(  (/\S+\.replay) \(game 1\)\n$)");
  std::smatch copy;
  const std::string coded = scores.out.substr(challenge);
  ASSERT_TRUE(std::regex_search(coded, copy, kept)) << coded;
  EXPECT_TRUE(std::filesystem::exists(home.path + "/mine.replay"));
  EXPECT_EQ(readFile(copy[1]), readFile(home.path + "/mine.replay"));

  ASSERT_EQ(scores.status, 0) << scores.err;
  // The first entry's replay, as --scores names it.
  const std::regex entry(
      R"(\n +best:\d+ +1 +(\d+) +\d+ +[-0-9]+ [:0-9]+  (\S+) \(game 1\)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(scores.out, m, entry)) << scores.out;
  EXPECT_EQ(std::stoi(m[1]), first);
  const std::string replay = m[2];
  EXPECT_TRUE(replay.starts_with(home.folder() + "/replays/")) << replay;
  const auto check = runProgram("--replay " + quote(replay) + " --check");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.find("game 1: score " + std::to_string(first) + ","), 0u)
      << check.out;
}

// The terminal closed at the question: the game played still counts, the
// second hangup the closing terminal sends notwithstanding.
TEST(ProgramBestScores, AGameCountsWhenTheTerminalClosesAtTheQuestion) {
  REQUIRE_TMUX();
  DataHome home;
  {
    Pane pane(80, 25, home.environment(), "--mute --pace 10");
    EXPECT_EQ(playUntilTheQuestion(pane, false), 0);
  } // the pane closes, and waits for the program to end
  const auto table = readFile(home.folder() + "/scores.txt");
  EXPECT_NE(table.find("\n0 4 "), std::string::npos) << table;
  std::vector<std::string> kept;
  for (const auto &entry :
       std::filesystem::directory_iterator(home.folder() + "/replays"))
    kept.push_back(entry.path().filename());
  ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(kept);
  EXPECT_TRUE(kept[0].ends_with(".replay")) << kept[0];
}

// A data folder that is a file, or a folder the player may not write
// (root may write in any): the game plays and ends as always, and one line
// says the scores were not kept.
TEST(ProgramBestScores, ADataFolderThatCannotBeWrittenCostsOneLine) {
  REQUIRE_TMUX();
  for (const bool file : {true, false}) {
    SCOPED_TRACE(file ? "a file" : "a folder without write permission");
    if (!file && geteuid() == 0)
      continue;
    DataHome home;
    if (file) {
      std::ofstream(home.folder()) << "in the way\n";
    } else {
      ASSERT_EQ(mkdir(home.folder().c_str(), 0700), 0);
      ASSERT_EQ(chmod(home.folder().c_str(), 0500), 0);
    }
    const std::string before = listing(home.path);
    {
      Pane pane(80, 25, home.environment(), "--mute --pace 10");
      playOneGame(pane, false);
      EXPECT_EQ(pane.status(), 0);
      pane.expectRestored();
      const auto lines = linesAfter(pane);
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_TRUE(
          lines[0].starts_with("hull-breaker: no best scores kept this run: "))
          << lines[0];
    }
    EXPECT_EQ(listing(home.path), before);
    chmod(home.folder().c_str(), 0700);
  }
}

TEST(ProgramBestScores, NoScoresLeavesTheDataFolderAsItWas) {
  REQUIRE_TMUX();
  DataHome home;
  {
    // A table there already, from an earlier game.
    Pane pane(80, 25, home.environment(), "--mute --pace 10");
    playOneGame(pane, false);
    EXPECT_EQ(pane.status(), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(home.folder() + "/scores.txt"));
  for (const std::string &data : {home.path, home.path + "/empty"}) {
    const std::string before = listing(data);
    Pane pane(80, 25, kTerm + " XDG_DATA_HOME=" + quote(data),
              "--mute --pace 10 --no-scores");
    playOneGame(pane, false);
    EXPECT_EQ(pane.status(), 0);
    pane.expectRestored();
    EXPECT_EQ(linesAfter(pane), std::vector<std::string>{});
    EXPECT_EQ(listing(data), before);
  }
}

} // namespace
