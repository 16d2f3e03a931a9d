// What is PostgreSQL's own in the board's storage: a server that goes away
// and comes back, connections the server ends, a schema from a newer
// build, a location that cannot be reached.
#include "board/postgres_storage.hpp"
#include "tests/support/postgres.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace hb::board {
namespace {

Submission submission(const std::string &inputs, int score) {
  Submission s;
  s.name = "Ada";
  s.nameFolded = "ada";
  s.keyHash = "hash";
  s.inputsHash = inputs;
  s.replayText = "replay " + inputs;
  s.programVersion = "1.2.0";
  s.paceNs = 54'925'401;
  s.games.push_back({1, score, 1});
  return s;
}

TEST(PostgresStorage, AStoppedServerIsUnavailableAndServesAgainWhenBack) {
  hb::testing::PostgresServer server;
  auto storage = openPostgresStorage(server.uri());
  ASSERT_EQ(storage->submit(submission("before", 10)).kind,
            SubmitOutcome::Kind::stored);

  ASSERT_TRUE(server.stop());
  // Told at once, for every kind of operation, not left waiting.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_THROW(storage->submit(submission("during", 20)), StorageUnavailable);
  EXPECT_THROW(storage->board({}), StorageUnavailable);
  EXPECT_THROW(storage->entry(1), StorageUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));

  ASSERT_TRUE(server.resume());
  EXPECT_EQ(storage->submit(submission("after", 30)).kind,
            SubmitOutcome::Kind::stored);
  const auto board = storage->board({});
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].score, 30);
  EXPECT_EQ(board[1].score, 10);
  EXPECT_EQ(storage->integrityProblems(), "");
}

TEST(PostgresStorage, ConnectionsTheServerEndsAreReplacedUnseen) {
  hb::testing::PostgresDatabase database;
  auto storage = openPostgresStorage(database.uri());
  for (int round = 0; round < 3; ++round) {
    // Every connection to the board's database ended, as a restart or an
    // administrator would.
    hb::testing::postgresCommand(
        database.uri(),
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_EQ(
        storage->submit(submission("run " + std::to_string(round), round)).kind,
        SubmitOutcome::Kind::stored);
  }
  EXPECT_EQ(storage->board({}).size(), 3u);
}

TEST(PostgresStorage, ASchemaNewerThanThisBuildIsRefusedAtOpen) {
  hb::testing::PostgresDatabase database;
  openPostgresStorage(database.uri());
  hb::testing::postgresCommand(
      database.uri(), "INSERT INTO schema_version (version) VALUES (999)");
  try {
    openPostgresStorage(database.uri());
    FAIL() << "opened";
  } catch (const std::runtime_error &refusal) {
    EXPECT_NE(std::string(refusal.what()).find("version 999, newer"),
              std::string::npos)
        << refusal.what();
  }
}

TEST(PostgresStorage, ARoleThatMayWriteButNotCreateRunsAMigratedBoard) {
  hb::testing::PostgresDatabase database;
  openPostgresStorage(database.uri())->submit(submission("first", 10));
  // The role a board would run as, migrated for by another: its rows, not
  // its tables.
  const std::string role = "writer_" + std::to_string(getpid());
  for (const std::string &sql :
       {"CREATE ROLE " + role + " LOGIN",
        "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " +
            role,
        "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role})
    hb::testing::postgresCommand(database.uri(), sql);
  const std::string asWriter =
      database.uri().substr(0, database.uri().find("&user=")) + "&user=" + role;
  auto storage = openPostgresStorage(asWriter);
  EXPECT_EQ(storage->submit(submission("second", 20)).kind,
            SubmitOutcome::Kind::stored);
  EXPECT_EQ(storage->board({}).size(), 2u);
  hb::testing::postgresCommand(database.uri(), "DROP OWNED BY " + role);
  hb::testing::postgresCommand(database.uri(), "DROP ROLE " + role);
}

TEST(PostgresStorage, ALocationThatCannotBeReachedIsAnErrorAtOpen) {
  hb::testing::TempDir empty("pg-none");
  for (const std::string &location :
       {"postgresql:///board?host=" + empty.path,
        "postgresql:///no_such_database?host=" + empty.path}) {
    EXPECT_THROW(openPostgresStorage(location), std::runtime_error) << location;
  }
}

} // namespace
} // namespace hb::board
