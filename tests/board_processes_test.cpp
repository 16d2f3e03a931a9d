// The real board program on PostgreSQL, over real HTTP: two processes on
// one database serving one board, and the database stopped under a load
// of submissions and started again.
#include "tests/support/board_process.hpp"
#include "tests/support/postgres.hpp"
#include "tests/support/replay_scenarios.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace hb::board {
namespace {

using Json = nlohmann::json;
using hb::testing::BoardProcess;
using hb::testing::TempDir;

// A board process on `db`, in a folder of its own: its settings (the
// secret every process of a board shares, for the day's code, and limits
// that take the load of one test's loopback address) and its state.
struct Board {
  explicit Board(const std::string &db)
      : dir("board-process"), process(arguments(db, dir), dir.path) {}
  static std::vector<std::string> arguments(const std::string &db,
                                            const TempDir &dir) {
    const std::string config = dir.path + "/board.json";
    std::ofstream(config) << R"({
      "secret": "the secret these tests' boards share",
      "submissions_per_second": 100000,
      "submission_burst": 100000
    })";
    return {"--db", db, "--listen", "127.0.0.1:0", "--config", config};
  }
  TempDir dir;
  BoardProcess process;
};

// `count` finished runs no two alike (each its own seed and aim), as
// submissions' bodies from a few players.
std::vector<std::string> distinctRuns(int count, int first = 0) {
  using hb::testing::Aim;
  std::vector<std::string> bodies;
  for (int i = first; i < first + count; ++i) {
    hb::testing::Scenario s;
    s.name = "run";
    s.clock = {9 + i / 3600, i / 60 % 60, i % 60, 0};
    s.games = {i % 2 == 0 ? Aim::everyWait : Aim::atSubmarines};
    s.formatVersion = hb::kReplayFormatVersion;
    const Json body = {
        {"name", "P" + std::to_string(i % 3)},
        {"key", "the key of player " + std::to_string(i % 3)},
        {"replay", hb::writeReplay(hb::testing::record(s).replay)}};
    bodies.push_back(body.dump());
  }
  return bodies;
}

// The board as its entries' ids, scores and ranks.
std::vector<std::tuple<long, int, long>> boardOf(const BoardProcess &board) {
  const auto reply = board.get("/api/v1/boards/all");
  EXPECT_EQ(reply.status, 200) << reply.body;
  std::vector<std::tuple<long, int, long>> rows;
  if (reply.status != 200)
    return rows;
  const Json listing = Json::parse(reply.body);
  for (const Json &e : listing.at("entries"))
    rows.emplace_back(e.at("id").get<long>(), e.at("score").get<int>(),
                      e.at("rank").get<long>());
  return rows;
}

TEST(BoardProcesses, TwoProcessesOnOnePostgresServeOneBoard) {
  hb::testing::PostgresDatabase database;
  const Board first(database.uri()), second(database.uri());
  const BoardProcess &a = first.process, &b = second.process;
  const BoardProcess *boards[] = {&a, &b};

  // Entries through both, each readable through the other.
  const auto runs = distinctRuns(12);
  std::set<long> ids;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto reply = boards[i % 2]->post(runs[i]);
    ASSERT_EQ(reply.status, 201) << reply.body;
    const Json entries = Json::parse(reply.body).at("entries");
    ASSERT_EQ(entries.size(), 1u) << reply.body;
    for (const Json &e : entries) {
      const long id = e.at("id").get<long>();
      ids.insert(id);
      const auto there =
          boards[(i + 1) % 2]->get("/api/v1/entries/" + std::to_string(id));
      EXPECT_EQ(there.status, 200) << there.body;
    }
  }
  EXPECT_EQ(ids.size(), 8u);

  // The same replay to both at once: one takes it, the other says it is
  // there already.
  for (std::size_t i = 8; i < runs.size(); ++i) {
    std::barrier start(2);
    long status[2] = {};
    std::thread sides[2];
    for (int side = 0; side < 2; ++side)
      sides[side] = std::thread([&, side] {
        start.arrive_and_wait();
        status[side] = boards[side]->post(runs[i]).status;
      });
    for (std::thread &t : sides)
      t.join();
    EXPECT_EQ(std::multiset<long>(status, status + 2),
              (std::multiset<long>{201, 409}))
        << "run " << i;
  }

  // The same board from both, every run on it once.
  const auto fromA = boardOf(a), fromB = boardOf(b);
  EXPECT_EQ(fromA.size(), runs.size());
  EXPECT_EQ(fromA, fromB);
  for (std::size_t place = 0; place < fromA.size(); ++place)
    EXPECT_EQ(std::get<2>(fromA[place]), static_cast<long>(place + 1));
  EXPECT_EQ(a.get("/api/v1/players/P1").body, b.get("/api/v1/players/P1").body);
  EXPECT_EQ(a.get("/api/v1/day").body, b.get("/api/v1/day").body);
}

// "201×40 503×2": how many answers of each status.
std::string said(const std::map<long, int> &statuses) {
  std::string text;
  for (const auto &[status, count] : statuses)
    text += std::to_string(status) + "×" + std::to_string(count) + " ";
  return text;
}

TEST(BoardProcesses, PostgresStoppedUnderLoadIs503AndServedAgainWhenBack) {
  hb::testing::PostgresServer server;
  const Board process(server.uri());
  const BoardProcess &board = process.process;
  const auto runs = distinctRuns(1500);
  ASSERT_EQ(board.get("/api/v1/day").status, 200);

  // Four senders, a run each at a time, a millisecond apart, until the
  // test has seen what it waits for or the runs are all sent.
  // The server stopping and starting are phases of their own: it stops
  // answering, and answers again, before the command that stops it or
  // starts it has returned.
  enum Phase { up, stopping, down, starting, back, done };
  std::atomic<Phase> phase{up};
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable answered;
  std::map<long, int> statuses[done]; // by phase
  std::vector<long> stored;           // the ids answered 201
  auto send = [&] {
    for (std::size_t i; phase != done && (i = next++) < runs.size();) {
      const Phase sentIn = phase;
      const auto reply = board.post(runs[i]);
      {
        std::lock_guard lock(mutex);
        // An answer is counted for a phase that held from its request
        // to its answer.
        if (phase == sentIn)
          ++statuses[sentIn][reply.status];
        if (reply.status == 201) {
          const Json answer = Json::parse(reply.body);
          for (const Json &e : answer.at("entries"))
            stored.push_back(e.at("id").get<long>());
        }
      }
      answered.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i)
    senders.emplace_back(send);
  // Until `count` answers of `status` in the phase, or runs or time out.
  auto await = [&](Phase p, long status, int count) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, std::chrono::seconds(30), [&] {
      return statuses[p][status] >= count || next >= runs.size();
    });
  };

  EXPECT_TRUE(await(up, 201, 50));
  phase = stopping;
  ASSERT_TRUE(server.stop());
  phase = down;
  EXPECT_TRUE(await(down, 503, 50));
  const auto readWhileDown = board.get("/api/v1/boards/all");
  phase = starting;
  ASSERT_TRUE(server.resume());
  phase = back;
  EXPECT_TRUE(await(back, 201, 50));
  phase = done;
  for (std::thread &t : senders)
    t.join();

  // While it was away: 503 for every request, reads too.
  EXPECT_EQ(readWhileDown.status, 503) << readWhileDown.body;
  EXPECT_GE(statuses[down][503], 50);
  EXPECT_EQ(statuses[down].size(), 1u) << said(statuses[down]);
  // Before and after: 201 alone, and served again once it is back.
  EXPECT_EQ(statuses[up].size(), 1u) << said(statuses[up]);
  EXPECT_GE(statuses[back][201], 50);
  EXPECT_EQ(statuses[back].size(), 1u) << said(statuses[back]);
  // Meanwhile, one or the other.
  for (const Phase p : {stopping, starting})
    for (const auto &[status, count] : statuses[p])
      EXPECT_TRUE(status == 201 || status == 503) << said(statuses[p]);
  // Every run answered 201 is there, once; what was taken is not taken
  // again.
  EXPECT_EQ(std::set<long>(stored.begin(), stored.end()).size(), stored.size());
  for (long id : stored)
    EXPECT_EQ(board.get("/api/v1/entries/" + std::to_string(id)).status, 200)
        << id;
  EXPECT_EQ(board.post(runs[0]).status, 409);
}

} // namespace
} // namespace hb::board
