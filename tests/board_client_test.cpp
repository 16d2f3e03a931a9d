// The program's side of a score board, against the real board program:
// --submit prints a game's rank and its entry's address, or the board's
// reason, in one line; --daily plays the board's code of the day. The
// player's name and key are kept in the data folder, the key never shown.
#include "replay/challenge_code.hpp"
#include "tests/support/board_process.hpp"
#include "tests/support/replay_scenarios.hpp"
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace hb::testing {
namespace {

using Json = nlohmann::json;

const std::string kKept = HB_TEST_SOURCE_DIR "/data/replays/";

struct Said {
  int status = -1;
  std::string out, err;
};

class BoardClient : public ::testing::Test {
protected:
  void start(Json config = Json::object()) {
    if (!config.contains("submission_burst"))
      config["submission_burst"] = 100000;
    config["secret"] = "the-client-test-board-s-secret";
    std::ofstream(dir.path + "/config.json") << config.dump();
    board.emplace(
        std::vector<std::string>{"--db", "sqlite:" + dir.path + "/b.sqlite",
                                 "--listen", "127.0.0.1:0", "--config",
                                 dir.path + "/config.json"},
        dir.path + "/state");
  }

  // The program with `args`, its data folder `data` (a player of its own).
  Said run(const std::string &args, const std::string &data = "data") const {
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    const std::string command = "env -u HULL_BREAKER_BOARD XDG_DATA_HOME=" +
                                quote(dir.path + "/" + data) + " " +
                                quote(HB_BINARY) + " " + args + " >" +
                                quote(out) + " 2>" + quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out),
            readFile(err)};
  }

  std::string submit(const std::string &what,
                     const std::string &more = "") const {
    return "--submit " + quote(what) + " --board " + quote(board->url) + " " +
           more;
  }

  TempDir dir{"board-client"};
  std::optional<BoardProcess> board;
};

bool oneLine(const std::string &text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST_F(BoardClient, ASubmittedReplayGetsItsRankAndItsEntrysAddress) {
  start();
  const Said first =
      run(submit(kKept + "every-submarine-and-towers.replay", "--name Alice"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(oneLine(first.out)) << first.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      first.out, m,
      std::regex(
          R"(^Ranked: (\d+) is 1st on the board \((http://\S+/entries/(\d+))\)\n$)")))
      << first.out;
  // The address is the entry's, with the score the board gave it.
  const HttpReply entry = board->get("/api/v1/entries/" + m[3].str());
  ASSERT_EQ(entry.status, 200);
  EXPECT_EQ(Json::parse(entry.body)["score"].get<int>(), std::stoi(m[1]));
  EXPECT_EQ(http("GET", m[2]).status, 200);

  // The name and the key are kept for the next time, readable by the
  // player alone, and the key is in nothing the program printed.
  const std::string conf = dir.path + "/data/hull-breaker/board.conf";
  struct stat st {};
  ASSERT_EQ(stat(conf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::smatch key;
  const std::string kept = readFile(conf);
  ASSERT_TRUE(std::regex_search(kept, key, std::regex("key ([0-9a-f]{64})\n")))
      << kept;
  EXPECT_EQ(first.out.find(key[1].str()), std::string::npos);

  // The next, without --name: the same player, ranked below the first.
  const Said second = run(submit(kKept + "scoreless.replay"));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(
      std::regex_search(second.out, std::regex(R"(^Ranked: 0 is 2nd )")))
      << second.out;
  EXPECT_EQ(readFile(conf), kept);
}

// An entry of the table is sent by its name in --scores, and --scores
// shows its rank from then on.
TEST_F(BoardClient, ABestGameSentByItsNameShowsItsRankInTheScores) {
  start();
  const std::string folder = dir.path + "/data/hull-breaker";
  std::filesystem::create_directories(folder + "/replays");
  std::filesystem::copy_file(kKept + "two-games-typed-ahead.replay",
                             folder + "/replays/run.replay");
  std::ofstream(folder + "/scores.txt")
      << "hull-breaker scores 1\n"
      << "390 7 2027-01-04T10:00:00Z 109850664 - 2 run.replay\n"
      << "126 4 2027-01-04T10:00:00Z 109850664 - 1 run.replay\n";
  const Said before = run("--scores");
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_NE(before.out.find("  best:2 "), std::string::npos) << before.out;
  EXPECT_EQ(before.out.find("submitted"), std::string::npos) << before.out;

  const Said sent = run(submit("best:2", "--name Alice"));
  ASSERT_EQ(sent.status, 0) << sent.err;
  // The whole run is sent: both its games are ranked, and each entry of
  // the table shows its own game's rank and address.
  const Said after = run("--scores");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      after.out, m,
      std::regex(
          R"(best:1 +1 +390 .*\(game 2\), submitted: 1st on the board when last seen \((http://\S+)\)\n)")))
      << after.out;
  EXPECT_NE(sent.out.find(m[1].str()), std::string::npos) << sent.out;
  EXPECT_NE(after.out.find("(game 1), submitted: 2nd on the board"),
            std::string::npos)
      << after.out;
}

// Each way a submission is not ranked: its line, and status 1 (2 for a
// command line that cannot be sent at all).
TEST_F(BoardClient, ARefusalABoardAwayAndARateLimitEachHaveTheirLine) {
  start({{"submission_burst", 2}, {"submissions_per_second", 0.01}});
  const std::string good = kKept + "overlapping-submarines.replay";
  ASSERT_EQ(run(submit(good, "--name Alice")).status, 0);

  // The same game again, now as its link: the board's own reason.
  const Said link = run("--share " + quote(good));
  ASSERT_EQ(link.status, 0);
  const std::string fragment = link.out.substr(0, link.out.size() - 1);
  const Said again = run(submit(fragment));
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(oneLine(again.err)) << again.err;
  EXPECT_TRUE(
      again.err.starts_with("hull-breaker: the board did not rank it: "))
      << again.err;
  EXPECT_EQ(again.out, "");

  // Over the address's rate: when to try again.
  const Said busy = run(submit(kKept + "scoreless.replay"));
  EXPECT_EQ(busy.status, 1);
  EXPECT_TRUE(
      std::regex_search(busy.err, std::regex(R"(try again in \d+ s\n$)")))
      << busy.err;

  // Another player with the name: the board's reason, not a rank.
  board.reset();
  start();
  const Said taken =
      run(submit(kKept + "scoreless.replay", "--name alice"), "other");
  EXPECT_EQ(taken.status, 1);
  EXPECT_TRUE(oneLine(taken.err)) << taken.err;

  // No board at the address: a port nothing listens on.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &length);
  close(s);
  const std::string away =
      "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const Said none = run("--submit " + quote(good) + " --board " + away);
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.err.starts_with("hull-breaker: no board answers at " + away))
      << none.err;
  EXPECT_TRUE(oneLine(none.err));

  const struct {
    std::string args, error;
  } unsent[] = {
      {"--submit " + quote(good), "no board is named"},
      {submit(good), "needs your name the first time"},
      {submit(kKept + "nothing-here.replay", "--name Bob"), "nothing-here"},
      {submit("best:1", "--name Bob"), "no entry 1"},
  };
  for (const auto &c : unsent) {
    const Said said = run(c.args, "new-player");
    EXPECT_EQ(said.status, 2) << c.args;
    EXPECT_TRUE(oneLine(said.err)) << said.err;
    EXPECT_NE(said.err.find(c.error), std::string::npos) << said.err;
  }
}

// --daily with a board plays the board's code (shown on the terminal's
// status line and kept in the replay), and a game of it ranks on the
// day's board; a board named that does not answer plays nothing.
TEST_F(BoardClient, TheDailyGameIsTheBoardsCodeOfTheDay) {
  REQUIRE_TMUX();
  start();
  const HttpReply day = board->get("/api/v1/day");
  ASSERT_EQ(day.status, 200);
  const std::string code = Json::parse(day.body)["code"];
  const std::string date = Json::parse(day.body)["date"];
  ASSERT_NE(parseChallengeCode(code), std::nullopt);
  ASSERT_NE(code, challengeCodeText(publicDayCode(date)));

  const std::string file = dir.path + "/daily.replay";
  {
    Pane pane(80, 25,
              "TERM=tmux-256color LANG=C.UTF-8 LC_ALL= XDG_DATA_HOME=" +
                  quote(dir.path + "/data"),
              "--mute --pace 10 --no-scores --daily --board " +
                  quote(board->url) + " --record " + quote(file));
    ASSERT_TRUE(pane.waitForText("Press any key to start"));
    EXPECT_EQ(pane.format("#{pane_title}"), "HULL BREAKER - challenge " + code);
    pane.keys("x");
    ASSERT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]"));
    pane.keys("n");
    // Four passes at the quickest pace, then no more games.
    ASSERT_TRUE(pane.waitForText("PLAY AGAIN [y/n]", std::chrono::seconds(60)));
    pane.keys("n");
    EXPECT_EQ(pane.status(), 0);
  }
  const std::string text = readFile(file);
  EXPECT_NE(text.find("\nchallenge " + code + "\n"), std::string::npos) << text;

  // A game of the code, at the default pace, ranks on the day's board.
  Scenario daily = scenario("challenge");
  daily.challenge = parseChallengeCode(code);
  const std::string game = dir.path + "/game.replay";
  std::ofstream(game) << writeReplay(record(daily).replay);
  const Said ranked = run(submit(game, "--name Dana"));
  ASSERT_EQ(ranked.status, 0) << ranked.err;
  EXPECT_NE(ranked.out.find(" is 1st on the board and 1st of the day ("),
            std::string::npos)
      << ranked.out;

  board.reset();
  const Said away = run("--daily --board http://127.0.0.1:1 --terminal");
  EXPECT_EQ(away.status, 1);
  EXPECT_TRUE(oneLine(away.err)) << away.err;
  EXPECT_NE(away.err.find("--challenge " +
                          challengeCodeText(publicDayCode(
                              utcDate(std::chrono::system_clock::now())))),
            std::string::npos)
      << away.err;
}

} // namespace
} // namespace hb::testing
