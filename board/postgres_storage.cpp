#include "board/postgres_storage.hpp"

#include <libpq-fe.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>

namespace hb::board {
namespace {

// The advisory lock a migration holds for its transaction, so that two
// processes started at once do not both migrate: any number, the same in
// every build.
constexpr const char *migrationLock = "4847521213";

struct Migration {
  int version;
  std::vector<const char *> statements;
};

// The schema, a numbered step at a time; a step once released is never
// changed, only followed by another. The same tables and columns as on
// SQLite, and the same numbers, but for score_counts, which SQLite's
// single writer does without.
const std::vector<Migration> &migrations() {
  static const std::vector<Migration> steps = {
      {1,
       {
           // Players, the submissions they made and the games each held;
           // a name is unique regardless of case.
           R"(CREATE TABLE players (
                id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                name text NOT NULL CHECK (length(name) BETWEEN 1 AND 16),
                name_folded text NOT NULL UNIQUE
                  CHECK (name_folded = lower(name)),
                key_hash text NOT NULL,
                created_at timestamptz NOT NULL DEFAULT now()))",
           R"(CREATE TABLE submissions (
                id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                player_id bigint NOT NULL REFERENCES players (id),
                inputs_hash text NOT NULL UNIQUE,
                replay text NOT NULL,
                program_version text NOT NULL,
                pace_ns bigint NOT NULL,
                challenge bigint CHECK (challenge BETWEEN 0 AND 4294967295),
                day date,
                created_at timestamptz NOT NULL DEFAULT now(),
                recheck_failure text))",
           // The day and the mark of a failed re-check are on each entry
           // too, so that the boards are read from one index each.
           R"(CREATE TABLE entries (
                id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                submission_id bigint NOT NULL REFERENCES submissions (id),
                game_index integer NOT NULL CHECK (game_index >= 1),
                score integer NOT NULL CHECK (score >= 0),
                passes integer NOT NULL CHECK (passes >= 0),
                day date,
                failed boolean NOT NULL DEFAULT false,
                UNIQUE (submission_id, game_index)))",
           "CREATE INDEX entries_by_score ON entries (score DESC, id) "
           "WHERE NOT failed",
           "CREATE INDEX entries_by_day ON entries (day, score DESC, id) "
           "WHERE NOT failed AND day IS NOT NULL",
           "CREATE INDEX submissions_by_player ON submissions (player_id)",
           // How many entries that still check hold each score: a rank is
           // a sum over the scores above, not a count of every entry above,
           // which grows with the board.
           R"(CREATE TABLE score_counts (
                score integer PRIMARY KEY,
                entries bigint NOT NULL CHECK (entries >= 0)))",
       }},
  };
  return steps;
}

int latestVersion() { return migrations().back().version; }

// A statement prepared on each connection the first time it is used there.
struct Statement {
  const char *name;
  const char *sql;
};

// An entry's columns, in StoredEntry's order: `rank` and `dayRank` are the
// SQL of its ranks on the all-time board and on its day's.
#define HB_ENTRY_COLUMNS(rank, dayRank)                                        \
  "e.id, p.name, e.score, e.passes, e.game_index, "                            \
  "to_char(e.day, 'YYYY-MM-DD'), s.challenge, "                                \
  "to_char(s.created_at AT TIME ZONE 'UTC', "                                  \
  "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), " rank ", s.recheck_failure, " dayRank
#define HB_ENTRY_TABLES                                                        \
  " FROM entries e JOIN submissions s ON s.id = e.submission_id "              \
  "JOIN players p ON p.id = s.player_id "
#define HB_ENTRIES_ABOVE                                                       \
  "(SELECT coalesce(sum(c.entries), 0) FROM score_counts c "                   \
  "WHERE c.score > e.score)"
// After every better score and every earlier entry of the same score.
#define HB_ENTRY_RANK                                                          \
  "CASE WHEN e.failed THEN 0 ELSE 1 + " HB_ENTRIES_ABOVE                       \
  " + (SELECT count(*) FROM entries t WHERE NOT t.failed "                     \
  "AND t.score = e.score AND t.id < e.id) END"
// A new submission's entries are the last of their scores but for the
// submission's own later games: the ties before one are counted from
// score_counts too.
#define HB_NEW_ENTRY_RANK                                                      \
  "1 + " HB_ENTRIES_ABOVE " + (SELECT c.entries FROM score_counts c "          \
  "WHERE c.score = e.score) - (SELECT count(*) FROM entries m "                \
  "WHERE m.submission_id = e.submission_id AND m.score = e.score "             \
  "AND m.id >= e.id)"
// A day's board is small enough to count.
#define HB_DAY_RANK                                                            \
  "CASE WHEN e.failed OR e.day IS NULL THEN 0 ELSE 1 + "                       \
  "(SELECT count(*) FROM entries d WHERE d.day = e.day AND NOT d.failed "      \
  "AND (d.score > e.score OR (d.score = e.score AND d.id < e.id))) END"
// A board listed is its own ranking: a row's rank is its place.
#define HB_PLACE "row_number() OVER (ORDER BY e.score DESC, e.id)"

const Statement submitted{"submitted",
                          "SELECT 1 FROM submissions WHERE inputs_hash = $1"};
const Statement insertPlayer{
    "insert_player",
    "INSERT INTO players (name, name_folded, key_hash) VALUES ($1, $2, $3) "
    "ON CONFLICT (name_folded) DO NOTHING"};
const Statement playerKey{
    "player_key", "SELECT id, key_hash FROM players WHERE name_folded = $1"};
const Statement insertSubmission{
    "insert_submission",
    "INSERT INTO submissions (player_id, inputs_hash, replay, "
    "program_version, pace_ns, challenge, day) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7) "
    "ON CONFLICT (inputs_hash) DO NOTHING RETURNING id"};
const Statement insertEntry{
    "insert_entry",
    "INSERT INTO entries (submission_id, game_index, score, passes, day) "
    "VALUES ($1, $2, $3, $4, $5)"};
// A score's count goes up as the last step of a submission, so that two
// submissions of one score wait on each other for as short a time as can
// be; a submission's scores in ascending order, so that they never wait
// on each other both ways.
const Statement countScore{
    "count_score",
    "INSERT INTO score_counts (score, entries) VALUES ($1, $2) "
    "ON CONFLICT (score) DO UPDATE SET entries = score_counts.entries + $2"};
const Statement submissionEntries{
    "submission_entries",
    "SELECT " HB_ENTRY_COLUMNS(HB_NEW_ENTRY_RANK, HB_DAY_RANK) HB_ENTRY_TABLES
    "WHERE e.submission_id = $1 ORDER BY e.game_index"};
const Statement allTimeBoard{
    "all_time_board", "SELECT " HB_ENTRY_COLUMNS(HB_PLACE, "0") HB_ENTRY_TABLES
    "WHERE NOT e.failed ORDER BY e.score DESC, e.id LIMIT $1 OFFSET $2"};
// A day's board gives the ranks on it, not the all-time ones.
const Statement dailyBoard{
    "daily_board", "SELECT " HB_ENTRY_COLUMNS("0", HB_PLACE) HB_ENTRY_TABLES
    "WHERE NOT e.failed AND e.day = $3 ORDER BY e.score DESC, e.id "
    "LIMIT $1 OFFSET $2"};
const Statement oneEntry{
    "one_entry",
    "SELECT " HB_ENTRY_COLUMNS(
        HB_ENTRY_RANK,
        HB_DAY_RANK) ", s.replay, s.program_version" HB_ENTRY_TABLES
                     "WHERE e.id = $1"};
const Statement playerEntries{
    "player_entries",
    "SELECT " HB_ENTRY_COLUMNS(HB_ENTRY_RANK, HB_DAY_RANK) HB_ENTRY_TABLES
    "WHERE p.name_folded = $1 ORDER BY e.score DESC, e.id"};
const Statement replayBatch{"replay_batch",
                            "SELECT id, replay FROM submissions "
                            "WHERE id > $1 ORDER BY id LIMIT $2"};
const Statement markSubmissionFailed{
    "mark_submission_failed",
    "UPDATE submissions SET recheck_failure = $2 WHERE id = $1"};
// The entries of a submission that checked until now leave their scores'
// counts.
const Statement markEntriesFailed{
    "mark_entries_failed",
    "WITH failing AS (UPDATE entries SET failed = true "
    "WHERE submission_id = $1 AND NOT failed RETURNING score), "
    "counted AS (SELECT score, count(*) AS n FROM failing GROUP BY score) "
    "UPDATE score_counts c SET entries = c.entries - counted.n FROM counted "
    "WHERE c.score = counted.score"};
const Statement versionKept{"version_kept",
                            "SELECT to_regclass('schema_version') IS NOT NULL"};
const Statement schemaVersion{
    "schema_version", "SELECT coalesce(max(version), 0) FROM schema_version"};

#undef HB_ENTRY_COLUMNS
#undef HB_ENTRY_TABLES
#undef HB_ENTRIES_ABOVE
#undef HB_ENTRY_RANK
#undef HB_NEW_ENTRY_RANK
#undef HB_DAY_RANK
#undef HB_PLACE

// The consistency the tables' constraints cannot state, each a count of
// the rows that break it, and the indexes a failed build left invalid.
const std::vector<std::pair<const char *, const char *>> &integrityChecks() {
  static const std::vector<std::pair<const char *, const char *>> checks = {
      {"submissions without entries",
       "SELECT count(*) FROM submissions s WHERE NOT EXISTS "
       "(SELECT 1 FROM entries e WHERE e.submission_id = s.id)"},
      {"entries whose day or mark is not their submission's",
       "SELECT count(*) FROM entries e JOIN submissions s "
       "ON s.id = e.submission_id WHERE e.day IS DISTINCT FROM s.day "
       "OR e.failed <> (s.recheck_failure IS NOT NULL)"},
      {"scores counted wrongly",
       "SELECT count(*) FROM (SELECT score, count(*) AS n FROM entries "
       "WHERE NOT failed GROUP BY score) e "
       "FULL JOIN score_counts c USING (score) "
       "WHERE coalesce(e.n, 0) <> coalesce(c.entries, 0)"},
      {"invalid indexes",
       "SELECT count(*) FROM pg_index WHERE NOT indisvalid AND indrelid IN "
       "('players'::regclass, 'submissions'::regclass, "
       "'entries'::regclass, 'score_counts'::regclass)"},
  };
  return checks;
}

struct ResultFree {
  void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct ConnectionClose {
  void operator()(PGconn *connection) const { PQfinish(connection); }
};

struct Connection {
  std::unique_ptr<PGconn, ConnectionClose> pg;
  std::set<std::string> prepared;
};

// The connection went away (the server stopped or restarted, the network
// broke): the operation may be tried again on a new one.
class ConnectionLost : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The server undid the transaction to end a deadlock (40P01) or a
// serialization failure (40001): the operation may simply run again.
class Conflict : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using Params = std::vector<std::optional<std::string>>;

std::string errorText(PGconn *pg, PGresult *result) {
  std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(pg);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return "PostgreSQL: " + text;
}

// Class 08 (connection exception) and 57P01..57P03 (the server shutting
// down or starting): the connection is of no more use.
bool connectionGone(PGconn *pg, PGresult *result) {
  if (PQstatus(pg) == CONNECTION_BAD)
    return true;
  const char *state =
      result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (!state)
    return result == nullptr;
  const std::string code = state;
  return code.starts_with("08") || code == "57P01" || code == "57P02" ||
         code == "57P03";
}

void check(PGconn *pg, const Result &result) {
  const ExecStatusType status =
      result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
    return;
  if (connectionGone(pg, result.get()))
    throw ConnectionLost(errorText(pg, result.get()));
  const char *state =
      result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  if (state && (std::string(state) == "40P01" || std::string(state) == "40001"))
    throw Conflict(errorText(pg, result.get()));
  throw StorageUnavailable(errorText(pg, result.get()));
}

// One operation's statements on one connection, inside its transaction.
class Session {
public:
  explicit Session(Connection &connection) : connection_(connection) {}

  // A fixed statement (the transaction's own, a migration's), no values.
  void exec(const char *sql) {
    PGconn *pg = connection_.pg.get();
    check(pg, Result(PQexecParams(pg, sql, 0, nullptr, nullptr, nullptr,
                                  nullptr, 0)));
  }

  Result run(const Statement &statement, const Params &params = {}) {
    PGconn *pg = connection_.pg.get();
    if (!connection_.prepared.contains(statement.name)) {
      check(pg,
            Result(PQprepare(pg, statement.name, statement.sql, 0, nullptr)));
      connection_.prepared.insert(statement.name);
    }
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &param : params)
      values.push_back(param ? param->c_str() : nullptr);
    Result result(PQexecPrepared(pg, statement.name,
                                 static_cast<int>(values.size()), values.data(),
                                 nullptr, nullptr, 0));
    check(pg, result);
    return result;
  }

  // A statement that runs once in a while (a migration's, a check's),
  // not worth keeping prepared.
  Result runOnce(const char *sql, const Params &params = {}) {
    PGconn *pg = connection_.pg.get();
    std::vector<const char *> values;
    for (const auto &param : params)
      values.push_back(param ? param->c_str() : nullptr);
    Result result(PQexecParams(pg, sql, static_cast<int>(values.size()),
                               nullptr, values.data(), nullptr, nullptr, 0));
    check(pg, result);
    return result;
  }

  // The work is undone rather than committed (a refused submission).
  void rollBackAtEnd() { commit_ = false; }
  bool commits() const { return commit_; }

private:
  Connection &connection_;
  bool commit_ = true;
};

std::optional<std::string> text(const Result &result, int row, int column) {
  if (PQgetisnull(result.get(), row, column))
    return std::nullopt;
  return std::string(
      PQgetvalue(result.get(), row, column),
      static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
}

std::int64_t number(const Result &result, int row, int column) {
  return std::stoll(PQgetvalue(result.get(), row, column));
}

StoredEntry storedEntry(const Result &result, int row) {
  StoredEntry entry;
  entry.id = number(result, row, 0);
  entry.name = *text(result, row, 1);
  entry.score = static_cast<int>(number(result, row, 2));
  entry.passes = static_cast<int>(number(result, row, 3));
  entry.gameIndex = static_cast<int>(number(result, row, 4));
  entry.day = text(result, row, 5);
  if (!PQgetisnull(result.get(), row, 6))
    entry.challenge = static_cast<std::uint32_t>(number(result, row, 6));
  entry.createdAt = *text(result, row, 7);
  entry.rank = number(result, row, 8);
  entry.recheckFailure = text(result, row, 9);
  entry.dayRank = number(result, row, 10);
  return entry;
}

std::vector<StoredEntry> storedEntries(const Result &result) {
  std::vector<StoredEntry> entries;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    entries.push_back(storedEntry(result, row));
  return entries;
}

class PostgresStorage final : public Storage {
public:
  PostgresStorage(std::string uri, int maxConnections)
      : uri_(std::move(uri)), maxConnections_(maxConnections) {}

  ~PostgresStorage() override = default;

  void migrate() override {
    transact([](Session &session) {
      session.runOnce("SELECT pg_advisory_xact_lock($1::bigint)",
                      {migrationLock});
      // Created only when missing: a board whose role may write the tables
      // but not create them runs on a database migrated already.
      if (*text(session.run(versionKept), 0, 0) != "t")
        session.exec("CREATE TABLE schema_version ("
                     "version integer PRIMARY KEY)");
      const int current =
          static_cast<int>(number(session.run(schemaVersion), 0, 0));
      refuseNewer(current);
      for (const Migration &migration : migrations()) {
        if (migration.version <= current)
          continue;
        for (const char *statement : migration.statements)
          session.exec(statement);
        session.runOnce("INSERT INTO schema_version (version) VALUES ($1)",
                        {std::to_string(migration.version)});
      }
      return 0;
    });
  }

  SubmitOutcome submit(const Submission &submission) override {
    return transact([&](Session &session) {
      SubmitOutcome outcome;
      // The same inputs are refused before a name is looked at.
      if (PQntuples(session.run(submitted, {submission.inputsHash}).get()) !=
          0) {
        outcome.kind = SubmitOutcome::Kind::duplicate;
        return outcome;
      }
      // A name another process binds at the same moment waits for that
      // transaction here, then reads as taken.
      session.run(insertPlayer,
                  {submission.name, submission.nameFolded, submission.keyHash});
      const Result player = session.run(playerKey, {submission.nameFolded});
      if (*text(player, 0, 1) != submission.keyHash) {
        session.rollBackAtEnd();
        outcome.kind = SubmitOutcome::Kind::nameTaken;
        return outcome;
      }
      std::optional<std::string> challenge;
      if (submission.challenge)
        challenge = std::to_string(*submission.challenge);
      const Result stored = session.run(
          insertSubmission,
          {*text(player, 0, 0), submission.inputsHash, submission.replayText,
           submission.programVersion, std::to_string(submission.paceNs),
           challenge, submission.day});
      if (PQntuples(stored.get()) == 0) {
        session.rollBackAtEnd();
        outcome.kind = SubmitOutcome::Kind::duplicate;
        return outcome;
      }
      const std::string id = *text(stored, 0, 0);
      std::map<int, int> scores;
      for (const GameResult &game : submission.games) {
        session.run(insertEntry, {id, std::to_string(game.gameIndex),
                                  std::to_string(game.score),
                                  std::to_string(game.passes), submission.day});
        ++scores[game.score];
      }
      for (const auto &[score, count] : scores)
        session.run(countScore, {std::to_string(score), std::to_string(count)});
      outcome.entries = storedEntries(session.run(submissionEntries, {id}));
      return outcome;
    });
  }

  std::vector<StoredEntry> board(const BoardQuery &query) override {
    return transact(
        [&](Session &session) {
          const std::string limit = std::to_string(query.limit);
          const std::string offset = std::to_string(query.offset);
          if (query.day)
            return storedEntries(
                session.run(dailyBoard, {limit, offset, *query.day}));
          return storedEntries(session.run(allTimeBoard, {limit, offset}));
        },
        true);
  }

  std::optional<EntryWithReplay> entry(std::int64_t id) override {
    return transact(
        [&](Session &session) -> std::optional<EntryWithReplay> {
          const Result result = session.run(oneEntry, {std::to_string(id)});
          if (PQntuples(result.get()) == 0)
            return std::nullopt;
          return EntryWithReplay{storedEntry(result, 0), *text(result, 0, 11),
                                 *text(result, 0, 12)};
        },
        true);
  }

  std::vector<StoredEntry> player(const std::string &nameFolded) override {
    return transact(
        [&](Session &session) {
          return storedEntries(session.run(playerEntries, {nameFolded}));
        },
        true);
  }

  // A batch at a time, each its own transaction, the connection given
  // back before the visits (which may mark submissions).
  void forEachReplay(
      const std::function<void(std::int64_t, const std::string &)> &visit)
      override {
    std::int64_t after = 0;
    for (;;) {
      const auto batch = transact([&](Session &session) {
        const Result result = session.run(
            replayBatch, {std::to_string(after), std::to_string(batchSize)});
        std::vector<std::pair<std::int64_t, std::string>> rows;
        for (int row = 0; row < PQntuples(result.get()); ++row)
          rows.emplace_back(number(result, row, 0), *text(result, row, 1));
        return rows;
      });
      for (const auto &[id, replay] : batch)
        visit(id, replay);
      if (batch.size() < batchSize)
        return;
      after = batch.back().first;
    }
  }

  void markFailed(std::int64_t submissionId, const std::string &why) override {
    transact([&](Session &session) {
      session.run(markSubmissionFailed, {std::to_string(submissionId), why});
      session.run(markEntriesFailed, {std::to_string(submissionId)});
      return 0;
    });
  }

  std::string integrityProblems() override {
    return transact([](Session &session) {
      std::string problems;
      for (const auto &[what, sql] : integrityChecks()) {
        const std::int64_t count = number(session.runOnce(sql), 0, 0);
        if (count != 0)
          problems += (problems.empty() ? "" : "; ") + std::to_string(count) +
                      " " + what;
      }
      return problems;
    });
  }

private:
  static constexpr std::size_t batchSize = 256;

  static void refuseNewer(int version) {
    if (version > latestVersion())
      throw std::runtime_error("PostgreSQL: the board's schema is version " +
                               std::to_string(version) +
                               ", newer than this build's " +
                               std::to_string(latestVersion()));
  }

  // Runs `work` in one transaction on a connection of the pool. A lost
  // connection is replaced and the work tried once more, unless it was
  // lost while committing (the work may then be done: the caller is told
  // the database is away rather than risk doing it twice); a transaction
  // the server undid to end a deadlock runs again, a few times at most.
  //
  // `oneStatement`: the work is a single statement, its own transaction,
  // without BEGIN and COMMIT around it (two round trips fewer for a read).
  template <class Work>
  std::invoke_result_t<Work &, Session &> transact(Work &&work,
                                                   bool oneStatement = false) {
    int reconnected = 0, conflicts = 0;
    for (;;) {
      std::unique_ptr<Connection> connection = take();
      Session session(*connection);
      bool committing = false;
      try {
        if (!oneStatement)
          session.exec("BEGIN");
        auto result = work(session);
        committing = session.commits();
        if (!oneStatement)
          session.exec(session.commits() ? "COMMIT" : "ROLLBACK");
        giveBack(std::move(connection));
        return result;
      } catch (const ConnectionLost &lost) {
        drop(std::move(connection));
        dropIdle();
        if (reconnected++ > 0 || committing)
          throw StorageUnavailable(lost.what());
      } catch (const Conflict &conflict) {
        if (!rollBack(session, std::move(connection), oneStatement) ||
            ++conflicts > 3)
          throw StorageUnavailable(conflict.what());
      } catch (...) {
        rollBack(session, std::move(connection), oneStatement);
        throw;
      }
    }
  }

  // Undoes the transaction; the connection serves again when that works.
  bool rollBack(Session &session, std::unique_ptr<Connection> connection,
                bool oneStatement) {
    try {
      if (!oneStatement)
        session.exec("ROLLBACK");
      giveBack(std::move(connection));
      return true;
    } catch (const std::exception &) {
      drop(std::move(connection));
      return false;
    }
  }

  std::unique_ptr<Connection> take() {
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock,
                  [&] { return !idle_.empty() || open_ < maxConnections_; });
      if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
      ++open_;
    }
    try {
      return connect();
    } catch (...) {
      drop(nullptr);
      throw;
    }
  }

  std::unique_ptr<Connection> connect() const {
    // A time-out for a server that does not answer, unless the location
    // sets its own (the location's settings come after, and win).
    const char *keywords[] = {"connect_timeout", "dbname", nullptr};
    const char *values[] = {"10", uri_.c_str(), nullptr};
    auto connection = std::make_unique<Connection>();
    connection->pg.reset(PQconnectdbParams(keywords, values, 1));
    if (!connection->pg)
      throw StorageUnavailable("PostgreSQL: out of memory");
    if (PQstatus(connection->pg.get()) != CONNECTION_OK)
      throw StorageUnavailable(errorText(connection->pg.get(), nullptr));
    // The server's notices ("already exists, skipping") are not errors and
    // not for the board's standard error.
    PQsetNoticeProcessor(
        connection->pg.get(), [](void *, const char *) {}, nullptr);
    // Compiling a query costs milliseconds, far more than the board's
    // queries take; the planner's guess of their cost can pass the point
    // where the server would compile them as a table grows. And each of
    // the board's statements has one good plan whatever its values (an
    // index's range), made once rather than at every run: a board read
    // costs as much again to plan as to run.
    for (const char *setting :
         {"SET jit = off", "SET plan_cache_mode = force_generic_plan"})
      check(connection->pg.get(),
            Result(PQexecParams(connection->pg.get(), setting, 0, nullptr,
                                nullptr, nullptr, nullptr, 0)));
    return connection;
  }

  void giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
    freed_.notify_one();
  }

  void drop(std::unique_ptr<Connection> connection) {
    connection.reset();
    std::lock_guard lock(mutex_);
    --open_;
    freed_.notify_one();
  }

  // When one connection is lost the others most likely are too (the
  // server restarted): none is kept to fail the next operation.
  void dropIdle() {
    std::vector<std::unique_ptr<Connection>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(idle_);
      open_ -= static_cast<int>(gone.size());
      freed_.notify_all();
    }
  }

  const std::string uri_;
  const int maxConnections_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

// Enough for the threads of one board process; the server's own limit
// (max_connections, 100 by default) is shared by every process.
constexpr int connectionsPerProcess = 8;

} // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string &uri) {
  auto storage = std::make_unique<PostgresStorage>(uri, connectionsPerProcess);
  storage->migrate();
  return storage;
}

} // namespace hb::board
