// The board's storage, the same cases on each database it runs on: what a
// submission stores and refuses, how the boards rank, re-checks' marks,
// and two connections racing to store the same thing.
#include "board/storage.hpp"
#include "tests/support/postgres.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hb::board {
namespace {

// Where a test's storage lives: made empty for the test, gone after it.
class Place {
public:
  virtual ~Place() = default;
  virtual std::string location() const = 0;
  // A new storage on the place (other connections, as another board
  // process would have), its schema brought up to date.
  std::unique_ptr<Storage> open() const { return openStorage(location()); }
};

class SqlitePlace : public Place {
public:
  std::string location() const override {
    return "sqlite:" + dir_.path + "/board.sqlite";
  }

private:
  hb::testing::TempDir dir_{"board-sqlite"};
};

class PostgresPlace : public Place {
public:
  std::string location() const override { return database_.uri(); }

private:
  hb::testing::PostgresDatabase database_;
};

struct Backend {
  const char *name;
  std::function<std::unique_ptr<Place>()> make;
};

const std::vector<Backend> &backends() {
  static const std::vector<Backend> all = {
      {"SQLite", [] { return std::make_unique<SqlitePlace>(); }},
      {"PostgreSQL", [] { return std::make_unique<PostgresPlace>(); }},
  };
  return all;
}

std::string folded(const std::string &name) {
  std::string lower = name;
  for (char &ch : lower)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower;
}

// A checked replay of `scores.size()` games, its inputs named `inputs`.
Submission submission(const std::string &name, const std::string &key,
                      const std::string &inputs, std::vector<int> scores,
                      std::optional<std::string> day = std::nullopt) {
  Submission s;
  s.name = name;
  s.nameFolded = folded(name);
  s.keyHash = "hash of " + key;
  s.inputsHash = "inputs " + inputs;
  s.replayText = "replay text of " + inputs + "\n";
  s.programVersion = "1.2.0";
  s.paceNs = 54'925'401;
  if (day)
    s.challenge = 0xC0FFEEu;
  s.day = std::move(day);
  for (std::size_t game = 0; game < scores.size(); ++game)
    s.games.push_back(
        {static_cast<int>(game) + 1, scores[game], static_cast<int>(game) + 2});
  return s;
}

// The board as (name, score, rank) rows, for comparing whole boards: the
// all-time rank, or the rank on the entry's day.
using Row = std::tuple<std::string, int, std::int64_t>;
std::vector<Row> rows(const std::vector<StoredEntry> &entries) {
  std::vector<Row> out;
  for (const StoredEntry &e : entries)
    out.emplace_back(e.name, e.score, e.rank);
  return out;
}
std::vector<Row> dayRows(const std::vector<StoredEntry> &entries) {
  std::vector<Row> out;
  for (const StoredEntry &e : entries)
    out.emplace_back(e.name, e.score, e.dayRank);
  return out;
}

class StorageTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    place_ = GetParam().make();
    storage_ = place_->open();
  }
  Storage &storage() { return *storage_; }
  Place &place() { return *place_; }

  StoredEntry storedOne(const Submission &s) {
    const SubmitOutcome outcome = storage().submit(s);
    EXPECT_EQ(outcome.kind, SubmitOutcome::Kind::stored);
    EXPECT_EQ(outcome.entries.size(), 1u);
    return outcome.entries.empty() ? StoredEntry{} : outcome.entries[0];
  }

private:
  std::unique_ptr<Place> place_;
  std::unique_ptr<Storage> storage_;
};

TEST_P(StorageTest, ASubmissionStoresAnEntryPerGameReadBackWithItsReplay) {
  const Submission s =
      submission("Ada", "k1", "run", {120, 340, 90}, "2027-01-04");
  const SubmitOutcome outcome = storage().submit(s);
  ASSERT_EQ(outcome.kind, SubmitOutcome::Kind::stored);
  ASSERT_EQ(outcome.entries.size(), 3u);
  // The run's games, each ranked on the board among the others.
  const std::vector<Row> expected = {
      {"Ada", 120, 2}, {"Ada", 340, 1}, {"Ada", 90, 3}};
  EXPECT_EQ(rows(outcome.entries), expected);
  EXPECT_EQ(dayRows(outcome.entries), expected);
  std::set<std::int64_t> ids;
  for (const StoredEntry &e : outcome.entries) {
    ids.insert(e.id);
    EXPECT_EQ(e.day, "2027-01-04");
    EXPECT_EQ(e.challenge, 0xC0FFEEu);
    EXPECT_FALSE(e.recheckFailure);
    EXPECT_TRUE(std::regex_match(
        e.createdAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << e.createdAt;
  }
  EXPECT_EQ(ids.size(), 3u);

  const auto second = storage().entry(outcome.entries[1].id);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->replayText, s.replayText);
  EXPECT_EQ(second->programVersion, "1.2.0");
  EXPECT_EQ(second->entry.gameIndex, 2);
  EXPECT_EQ(second->entry.score, 340);
  EXPECT_EQ(second->entry.passes, 3);
  EXPECT_EQ(second->entry.rank, 1);
  EXPECT_EQ(second->entry.dayRank, 1);
  EXPECT_FALSE(storage().entry(outcome.entries[2].id + 1000));
  EXPECT_EQ(storage().integrityProblems(), "");
}

TEST_P(StorageTest, TheSameInputsTwiceAreADuplicateWhoeverSendsThem) {
  storedOne(submission("Ada", "k1", "run", {100}));
  for (const auto &[name, key] :
       std::vector<std::pair<std::string, std::string>>{{"Ada", "k1"},
                                                        {"Bob", "k2"}}) {
    SubmitOutcome again = storage().submit(submission(name, key, "run", {100}));
    EXPECT_EQ(again.kind, SubmitOutcome::Kind::duplicate) << name;
    EXPECT_TRUE(again.entries.empty());
  }
  // Before its name is looked at: under a name another key owns too.
  EXPECT_EQ(storage().submit(submission("ADA", "k9", "run", {100})).kind,
            SubmitOutcome::Kind::duplicate);
  EXPECT_EQ(storage().board({}).size(), 1u);
  // Nothing of the refused submission stays: Bob's name is still free.
  EXPECT_TRUE(storage().player("bob").empty());
  storedOne(submission("Bob", "k3", "other", {50}));
}

TEST_P(StorageTest, ANameBelongsToItsFirstKeyWhateverTheCase) {
  storedOne(submission("Ada", "k1", "first", {100}));
  for (const std::string name : {"Ada", "ADA", "aDa"}) {
    const SubmitOutcome taken =
        storage().submit(submission(name, "k2", "by " + name, {500}));
    EXPECT_EQ(taken.kind, SubmitOutcome::Kind::nameTaken) << name;
  }
  EXPECT_EQ(storage().board({}).size(), 1u);
  // Its own key may write it in any case; the board shows it as bound.
  const StoredEntry own = storedOne(submission("ADA", "k1", "second", {200}));
  EXPECT_EQ(own.name, "Ada");
  EXPECT_EQ(storage().player("ada").size(), 2u);
}

TEST_P(StorageTest, TextIsStoredAsSentNeverRunAsCommands) {
  Submission s = submission("x');DROP TABLE e", "k'--", "q", {10});
  s.replayText = "line 1 \\' \" ; DROP TABLE submissions; -- \xC3\xA9\n$1 %s\n";
  s.programVersion = "1.2.0'; --";
  const StoredEntry stored = storedOne(s);
  EXPECT_EQ(stored.name, s.name);
  const auto read = storage().entry(stored.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->replayText, s.replayText);
  EXPECT_EQ(read->programVersion, s.programVersion);
  EXPECT_EQ(storage().player(s.nameFolded).size(), 1u);
  EXPECT_EQ(storage().submit(submission("Y", "k", "q", {1})).kind,
            SubmitOutcome::Kind::duplicate);
  EXPECT_EQ(storage().integrityProblems(), "");
}

TEST_P(StorageTest, TheBoardRanksBestFirstTheEarlierOfATieFirstAndPages) {
  const std::vector<std::pair<std::string, int>> sent = {
      {"A", 300}, {"B", 500}, {"C", 300}, {"D", 100}, {"E", 500}, {"F", 0}};
  for (const auto &[name, score] : sent)
    storedOne(submission(name, "key " + name, "run " + name, {score}));
  const std::vector<Row> whole = {{"B", 500, 1}, {"E", 500, 2}, {"A", 300, 3},
                                  {"C", 300, 4}, {"D", 100, 5}, {"F", 0, 6}};
  EXPECT_EQ(rows(storage().board({})), whole);
  const std::vector<Row> page(whole.begin() + 2, whole.begin() + 5);
  EXPECT_EQ(rows(storage().board({.day = {}, .limit = 3, .offset = 2})), page);
  EXPECT_TRUE(storage().board({.day = {}, .limit = 3, .offset = 6}).empty());
  // A late entry's rank counts the ties before it, a run's games those of
  // its own games before them too.
  EXPECT_EQ(storedOne(submission("G", "key G", "run G", {300})).rank, 5);
  const SubmitOutcome run =
      storage().submit(submission("H", "key H", "run H", {300, 900, 300}));
  ASSERT_EQ(run.kind, SubmitOutcome::Kind::stored);
  EXPECT_EQ(rows(run.entries),
            (std::vector<Row>{{"H", 300, 7}, {"H", 900, 1}, {"H", 300, 8}}));
  // Every entry read alone has the rank of its place on the board.
  const auto board = storage().board({});
  ASSERT_EQ(board.size(), 10u);
  for (std::size_t place = 0; place < board.size(); ++place) {
    EXPECT_EQ(board[place].rank, static_cast<std::int64_t>(place + 1));
    EXPECT_EQ(storage().entry(board[place].id)->entry.rank, board[place].rank);
  }
  EXPECT_EQ(storage().integrityProblems(), "");
}

TEST_P(StorageTest, TheDailyBoardHoldsThatDaysGamesRankedOnThatDay) {
  storedOne(submission("A", "ka", "a", {400}, "2027-01-04"));
  storedOne(submission("B", "kb", "b", {900}));
  storedOne(submission("C", "kc", "c", {700}, "2027-01-05"));
  const StoredEntry d =
      storedOne(submission("D", "kd", "d", {800}, "2027-01-04"));
  EXPECT_EQ(d.rank, 2);
  EXPECT_EQ(d.dayRank, 1);
  storedOne(submission("E", "ke", "e", {400}, "2027-01-04"));
  const auto day = storage().board({.day = "2027-01-04"});
  const std::vector<Row> expected = {
      {"D", 800, 1}, {"A", 400, 2}, {"E", 400, 3}};
  EXPECT_EQ(dayRows(day), expected);
  for (const StoredEntry &e : day)
    EXPECT_EQ(e.day, "2027-01-04");
  EXPECT_EQ(
      dayRows(storage().board({.day = "2027-01-04", .limit = 2, .offset = 1})),
      (std::vector<Row>(expected.begin() + 1, expected.end())));
  // An entry read alone has both ranks; one of no day, no day's rank.
  const auto a = storage().entry(day[1].id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->entry.rank, 4);
  EXPECT_EQ(a->entry.dayRank, 2);
  EXPECT_EQ(storage().player("b").at(0).dayRank, 0);
  EXPECT_TRUE(storage().board({.day = "2027-01-06"}).empty());
}

TEST_P(StorageTest, APlayersEntriesBestFirstWithTheOnesThatNoLongerCheck) {
  storedOne(submission("Ada", "k", "one", {100}));
  const StoredEntry best = storedOne(submission("Ada", "k", "two", {300}));
  storedOne(submission("Bob", "b", "three", {200}));
  const auto failing = storage().submit(submission("Ada", "k", "four", {250}));
  ASSERT_EQ(failing.kind, SubmitOutcome::Kind::stored);
  std::int64_t failingSubmission = 0;
  storage().forEachReplay([&](std::int64_t id, const std::string &replay) {
    if (replay == "replay text of four\n")
      failingSubmission = id;
  });
  storage().markFailed(failingSubmission, "line 7: the score differs");

  const auto ada = storage().player("ada");
  ASSERT_EQ(ada.size(), 3u);
  EXPECT_EQ(ada[0].id, best.id);
  const std::vector<Row> expected = {
      {"Ada", 300, 1}, {"Ada", 250, 0}, {"Ada", 100, 3}};
  EXPECT_EQ(rows(ada), expected);
  EXPECT_EQ(ada[1].recheckFailure, "line 7: the score differs");
  EXPECT_TRUE(storage().player("nobody").empty());
}

TEST_P(StorageTest, AnEntryThatNoLongerChecksLeavesTheBoardsButIsKept) {
  storedOne(submission("A", "ka", "a", {100}, "2027-01-04"));
  const SubmitOutcome run =
      storage().submit(submission("B", "kb", "b", {900, 50}, "2027-01-04"));
  ASSERT_EQ(run.kind, SubmitOutcome::Kind::stored);
  std::map<std::string, std::int64_t> submissions;
  storage().forEachReplay([&](std::int64_t id, const std::string &replay) {
    submissions[replay] = id;
  });
  ASSERT_EQ(submissions.size(), 2u);
  storage().markFailed(submissions.at("replay text of b\n"), "line 3: no");

  // Both of the run's games go; the others move up.
  const std::vector<Row> left = {{"A", 100, 1}};
  EXPECT_EQ(rows(storage().board({})), left);
  EXPECT_EQ(dayRows(storage().board({.day = "2027-01-04"})), left);
  for (const StoredEntry &game : run.entries) {
    const auto kept = storage().entry(game.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->entry.rank, 0);
    EXPECT_EQ(kept->entry.recheckFailure, "line 3: no");
    EXPECT_EQ(kept->replayText, "replay text of b\n");
  }
  // It is still the same inputs.
  EXPECT_EQ(storage().submit(submission("B", "kb", "b", {900})).kind,
            SubmitOutcome::Kind::duplicate);
  EXPECT_EQ(storage().integrityProblems(), "");
}

TEST_P(StorageTest, EveryReplayIsVisitedOnceInOrderPastABatch) {
  constexpr int count = 600;
  for (int i = 0; i < count; ++i)
    storedOne(submission("P" + std::to_string(i % 7),
                         "k" + std::to_string(i % 7), std::to_string(i), {i}));
  std::vector<std::string> seen;
  std::int64_t last = 0;
  bool ordered = true;
  storage().forEachReplay([&](std::int64_t id, const std::string &replay) {
    ordered = ordered && id > last;
    last = id;
    seen.push_back(replay);
    // A visit may mark what it visits, as a re-check does.
    if (seen.size() % 100 == 0)
      storage().markFailed(id, "marked while visiting");
  });
  EXPECT_TRUE(ordered);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
  std::set<std::string> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), seen.size());
  EXPECT_EQ(storage().board({.day = {}, .limit = 1000}).size(),
            static_cast<std::size_t>(count - count / 100));
  EXPECT_EQ(storage().integrityProblems(), "");
}

TEST_P(StorageTest, MigratingAgainOrFromSeveralConnectionsAtOnceIsHarmless) {
  storedOne(submission("Ada", "k", "run", {100}));
  storage().migrate();
  EXPECT_EQ(rows(storage().board({})), (std::vector<Row>{{"Ada", 100, 1}}));

  // Board processes started together on an empty database.
  const std::unique_ptr<Place> fresh = GetParam().make();
  constexpr int count = 8;
  std::vector<std::unique_ptr<Storage>> starting(count);
  std::barrier start(count);
  std::vector<std::string> errors(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        starting[i] = fresh->open();
      } catch (const std::exception &problem) {
        errors[i] = problem.what();
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (const std::string &error : errors)
    EXPECT_EQ(error, "");
  ASSERT_TRUE(starting[0] && starting[count - 1]);
  EXPECT_EQ(starting[0]->submit(submission("Bob", "k", "run", {5})).kind,
            SubmitOutcome::Kind::stored);
  EXPECT_EQ(starting[count - 1]->integrityProblems(), "");
}

// Two connections (as two board processes would have) sending the same
// thing at the same moment, many times over: one is stored, the other
// refused as a duplicate or a taken name, never an error.
TEST_P(StorageTest, TwoConnectionsRacingToStoreTheSameThingStoreItOnce) {
  std::unique_ptr<Storage> other = place().open();
  Storage *sides[] = {&storage(), other.get()};
  constexpr int rounds = 40;
  std::barrier start(2);
  std::vector<SubmitOutcome::Kind> kinds[2];
  std::vector<std::string> errors[2];
  auto race = [&](int side) {
    for (int round = 0; round < rounds; ++round) {
      // Even rounds: the same inputs under one name; odd rounds: a new
      // name claimed by two keys with different inputs.
      const bool sameInputs = round % 2 == 0;
      const std::string name = "R" + std::to_string(round);
      const Submission s = submission(
          name, sameInputs ? "key" : "key " + std::to_string(side),
          sameInputs ? name : name + " side " + std::to_string(side), {round});
      start.arrive_and_wait();
      try {
        kinds[side].push_back(sides[side]->submit(s).kind);
      } catch (const std::exception &problem) {
        errors[side].push_back(problem.what());
      }
    }
  };
  std::thread first(race, 0), second(race, 1);
  first.join();
  second.join();
  ASSERT_TRUE(errors[0].empty() && errors[1].empty())
      << (errors[0].empty() ? errors[1][0] : errors[0][0]);
  for (int round = 0; round < rounds; ++round) {
    const auto refused = round % 2 == 0 ? SubmitOutcome::Kind::duplicate
                                        : SubmitOutcome::Kind::nameTaken;
    std::multiset<SubmitOutcome::Kind> got = {kinds[0][round], kinds[1][round]};
    EXPECT_EQ(got, (std::multiset{SubmitOutcome::Kind::stored, refused}))
        << "round " << round;
  }
  EXPECT_EQ(storage().board({.day = {}, .limit = 1000}).size(),
            static_cast<std::size_t>(rounds));
  EXPECT_EQ(other->integrityProblems(), "");
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest,
                         ::testing::ValuesIn(backends()),
                         [](const ::testing::TestParamInfo<Backend> &backend) {
                           return std::string(backend.param.name);
                         });

// A location the board does not know is refused by name, but never with
// the password an address may hold.
TEST(StorageLocation, AnUnknownOneIsRefusedWithoutItsPassword) {
  for (const std::string location :
       {"mysql://ann:hunter2@db.example/board", "board.sqlite", ""}) {
    try {
      openStorage(location);
      ADD_FAILURE() << location << " was taken";
    } catch (const std::runtime_error &e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("not a database the board knows"),
                std::string::npos)
          << message;
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
  }
}

} // namespace
} // namespace hb::board
