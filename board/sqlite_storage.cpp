#include "board/sqlite_storage.hpp"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace hb::board {

namespace {

// The schema, a step a version: a database is brought from the version it
// has to the last, each step in the transaction that records it.
const std::vector<const char *> kMigrations = {
    // 1: players, the submissions they made and the games each held.
    R"(CREATE TABLE players (
         id INTEGER PRIMARY KEY,
         name TEXT NOT NULL,
         name_folded TEXT NOT NULL UNIQUE,
         key_hash TEXT NOT NULL,
         created_at TEXT NOT NULL
       ) STRICT;
       CREATE TABLE submissions (
         id INTEGER PRIMARY KEY,
         player_id INTEGER NOT NULL REFERENCES players(id),
         inputs_hash TEXT NOT NULL UNIQUE,
         replay TEXT NOT NULL,
         program_version TEXT NOT NULL,
         pace_ns INTEGER NOT NULL,
         challenge INTEGER,
         day TEXT,
         created_at TEXT NOT NULL,
         recheck_failure TEXT
       ) STRICT;
       CREATE TABLE entries (
         id INTEGER PRIMARY KEY,
         submission_id INTEGER NOT NULL REFERENCES submissions(id),
         game_index INTEGER NOT NULL,
         score INTEGER NOT NULL,
         passes INTEGER NOT NULL,
         day TEXT,
         failed INTEGER NOT NULL DEFAULT 0,
         UNIQUE (submission_id, game_index)
       ) STRICT;
       CREATE INDEX entries_by_score ON entries (failed, score DESC, id);
       CREATE INDEX entries_by_day ON entries (day, failed, score DESC, id);
       CREATE INDEX submissions_by_player ON submissions (player_id);)",
};

// The errors that say the database is away or cannot take the work now
// (locked past the timeout, the disk full or failing): 503, try later.
bool isUnavailable(int code) {
  switch (code & 0xff) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
  case SQLITE_FULL:
  case SQLITE_IOERR:
  case SQLITE_CANTOPEN:
  case SQLITE_READONLY:
  case SQLITE_NOMEM:
  case SQLITE_PROTOCOL:
    return true;
  default:
    return false;
  }
}

[[noreturn]] void fail(sqlite3 *db, int code, const std::string &what) {
  const std::string message = "SQLite: " + what + ": " +
                              (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  if (isUnavailable(code))
    throw StorageUnavailable(message);
  throw std::runtime_error(message);
}

class Statement;

// One connection with its prepared statements, used by one thread at a
// time.
class Connection {
public:
  explicit Connection(const std::string &path) {
    const int code = sqlite3_open_v2(
        path.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (code != SQLITE_OK) {
      const std::string message =
          "cannot open the database '" + path +
          "': " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
      sqlite3_close(db_);
      throw std::runtime_error(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    useWriteAheadLog();
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    for (auto &[sql, statement] : statements_)
      sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // WAL is the database's own mode once set, so a connection that finds
  // it set leaves it. Setting it takes the whole database, and SQLite
  // answers "locked" at once, without its busy wait, while another
  // connection opens it at the same moment: it is tried again a while.
  void useWriteAheadLog() {
    for (int attempt = 0;; ++attempt) {
      sqlite3_stmt *mode = nullptr;
      int code =
          sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &mode, nullptr);
      const bool wal = code == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW &&
                       std::string_view(reinterpret_cast<const char *>(
                           sqlite3_column_text(mode, 0))) == "wal";
      sqlite3_finalize(mode);
      if (wal)
        return;
      code = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr,
                          nullptr);
      if (code == SQLITE_OK)
        return;
      if ((code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED)
        exec("PRAGMA journal_mode=WAL"); // throws with SQLite's message
      if (attempt == 500)
        throw StorageUnavailable("SQLite: the database stays locked");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // SQL of the program's own, with no values in it.
  void exec(const char *sql) {
    char *error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
      const std::string message = error ? error : sqlite3_errstr(code);
      sqlite3_free(error);
      if (isUnavailable(code))
        throw StorageUnavailable("SQLite: " + message);
      throw std::runtime_error("SQLite: " + message);
    }
  }

  sqlite3_stmt *prepared(const char *sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT,
                                        &statement, nullptr);
    if (code != SQLITE_OK)
      fail(db_, code, "prepare");
    statements_.emplace(sql, statement);
    return statement;
  }

  sqlite3 *db() const { return db_; }

private:
  sqlite3 *db_ = nullptr;
  std::map<const char *, sqlite3_stmt *> statements_;
};

// A prepared statement bound and stepped, reset when done with.
class Statement {
public:
  Statement(Connection &c, const char *sql) : c_(c), s_(c.prepared(sql)) {}
  ~Statement() { sqlite3_reset(s_); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  Statement &bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  Statement &bind(int i, const std::string &v) {
    check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement &bind(int i, const std::optional<std::string> &v) {
    if (v)
      return bind(i, *v);
    check(sqlite3_bind_null(s_, i));
    return *this;
  }
  Statement &bind(int i, const std::optional<std::uint32_t> &v) {
    if (v)
      return bind(i, static_cast<std::int64_t>(*v));
    check(sqlite3_bind_null(s_, i));
    return *this;
  }
  // A row (true) or the end (false).
  bool step() {
    const int code = sqlite3_step(s_);
    if (code == SQLITE_ROW)
      return true;
    if (code == SQLITE_DONE)
      return false;
    fail(c_.db(), code, "step");
  }
  void run() { step(); }
  std::int64_t integer(int column) { return sqlite3_column_int64(s_, column); }
  bool null(int column) {
    return sqlite3_column_type(s_, column) == SQLITE_NULL;
  }
  std::string text(int column) {
    const auto *t = sqlite3_column_text(s_, column);
    return t ? std::string(
                   reinterpret_cast<const char *>(t),
                   static_cast<std::size_t>(sqlite3_column_bytes(s_, column)))
             : std::string();
  }
  std::optional<std::string> optionalText(int column) {
    if (null(column))
      return std::nullopt;
    return text(column);
  }

private:
  void check(int code) {
    if (code != SQLITE_OK)
      fail(c_.db(), code, "bind");
  }
  Connection &c_;
  sqlite3_stmt *s_;
};

// One transaction on a connection: committed by commit(), else rolled back.
class Transaction {
public:
  Transaction(Connection &c, bool write) : c_(c) {
    Statement(c_, write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED").run();
  }
  ~Transaction() {
    if (open_)
      sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;
  void commit() {
    Statement(c_, "COMMIT").run();
    open_ = false;
  }

private:
  Connection &c_;
  bool open_ = true;
};

constexpr const char *kEntryColumns =
    "SELECT e.id, p.name, e.score, e.passes, e.game_index, e.day, "
    "s.challenge, s.created_at, s.recheck_failure, e.failed "
    "FROM entries e JOIN submissions s ON s.id = e.submission_id "
    "JOIN players p ON p.id = s.player_id ";

StoredEntry entryOf(Statement &s) {
  StoredEntry e;
  e.id = s.integer(0);
  e.name = s.text(1);
  e.score = static_cast<int>(s.integer(2));
  e.passes = static_cast<int>(s.integer(3));
  e.gameIndex = static_cast<int>(s.integer(4));
  e.day = s.optionalText(5);
  if (!s.null(6))
    e.challenge = static_cast<std::uint32_t>(s.integer(6));
  e.createdAt = s.text(7);
  e.recheckFailure = s.optionalText(8);
  return e;
}

class SqliteStorage final : public Storage {
public:
  explicit SqliteStorage(std::string path) : path_(std::move(path)) {
    // The first connection opens the file now, so that a bad path is
    // said at start.
    release(acquire());
  }

  void migrate() override {
    Lease c(*this);
    c->exec("CREATE TABLE IF NOT EXISTS schema_version "
            "(version INTEGER NOT NULL) STRICT");
    Transaction t(*c, true);
    std::int64_t version = 0;
    {
      Statement s(*c, "SELECT max(version) FROM schema_version");
      if (s.step() && !s.null(0))
        version = s.integer(0);
    }
    const auto latest = static_cast<std::int64_t>(kMigrations.size());
    if (version > latest)
      throw std::runtime_error(
          "the database's schema is version " + std::to_string(version) +
          ", newer than this build's " + std::to_string(latest));
    for (; version < latest; ++version) {
      c->exec(kMigrations[static_cast<std::size_t>(version)]);
      Statement(*c, "INSERT INTO schema_version (version) VALUES (?)")
          .bind(1, version + 1)
          .run();
    }
    t.commit();
  }

  // Submissions are written by group commit: whoever finds no batch being
  // written writes every submission waiting, each in a savepoint of its
  // own (all of it or none), in one transaction, one sync to the disk for
  // them all; the others wait for it. No one is answered before the
  // commit that holds their submission.
  SubmitOutcome submit(const Submission &sub) override {
    Pending me;
    me.submission = &sub;
    {
      std::unique_lock lock(writing_);
      queue_.push_back(&me);
      written_.wait(lock, [&] { return me.done || !writer_; });
      if (!me.done) {
        writer_ = true;
        std::vector<Pending *> batch;
        while (!queue_.empty() && batch.size() < kBatch) {
          batch.push_back(queue_.front());
          queue_.pop_front();
        }
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        for (Pending *p : batch)
          p->done = true;
        writer_ = false;
        written_.notify_all();
      }
    }
    if (me.error)
      std::rethrow_exception(me.error);
    SubmitOutcome outcome;
    outcome.kind = me.kind;
    if (me.kind != SubmitOutcome::Kind::stored)
      return outcome;
    // The ranks read after, so that the writer holds the database no
    // longer than the writing takes: a snapshot just after it.
    Lease c(*this);
    Transaction read(*c, false);
    for (const std::int64_t id : me.ids)
      if (auto e = entryOn(*c, id))
        outcome.entries.push_back(std::move(e->entry));
    read.commit();
    return outcome;
  }

  std::vector<StoredEntry> board(const BoardQuery &query) override {
    Lease c(*this);
    Transaction t(*c, false);
    std::vector<StoredEntry> entries;
    const std::string allSql = std::string(kEntryColumns) +
                               "WHERE e.failed = 0 ORDER BY e.score DESC, "
                               "e.id LIMIT ? OFFSET ?";
    const std::string daySql = std::string(kEntryColumns) +
                               "WHERE e.day = ? AND e.failed = 0 ORDER BY "
                               "e.score DESC, e.id LIMIT ? OFFSET ?";
    static const std::string kAll = allSql, kDay = daySql;
    Statement s(*c, query.day ? kDay.c_str() : kAll.c_str());
    int i = 1;
    if (query.day)
      s.bind(i++, *query.day);
    s.bind(i, query.limit);
    s.bind(i + 1, query.offset);
    std::int64_t rank = query.offset;
    while (s.step()) {
      StoredEntry e = entryOf(s);
      // Every entry's rank is the all-time board's; a day's board gives
      // its place on that board too.
      if (query.day) {
        e.dayRank = ++rank;
        e.rank = rankOf(*c, e);
      } else {
        e.rank = ++rank;
      }
      entries.push_back(std::move(e));
    }
    t.commit();
    return entries;
  }

  std::optional<EntryWithReplay> entry(std::int64_t id) override {
    Lease c(*this);
    Transaction t(*c, false);
    auto found = entryOn(*c, id);
    t.commit();
    return found;
  }

  std::vector<StoredEntry> player(const std::string &nameFolded) override {
    Lease c(*this);
    Transaction t(*c, false);
    static const std::string kSql =
        std::string(kEntryColumns) +
        "WHERE p.name_folded = ? ORDER BY e.score DESC, e.id";
    std::vector<StoredEntry> entries;
    {
      Statement s(*c, kSql.c_str());
      s.bind(1, nameFolded);
      while (s.step()) {
        StoredEntry e = entryOf(s);
        if (s.integer(9) == 0) {
          e.rank = rankOf(*c, e);
          e.dayRank = dayRankOf(*c, e);
        }
        entries.push_back(std::move(e));
      }
    }
    t.commit();
    return entries;
  }

  void forEachReplay(
      const std::function<void(std::int64_t, const std::string &)> &visit)
      override {
    // A page of submissions a transaction, so that a re-check of a large
    // board holds no snapshot open for long.
    std::int64_t after = 0;
    for (;;) {
      std::vector<std::pair<std::int64_t, std::string>> page;
      {
        Lease c(*this);
        Transaction t(*c, false);
        Statement s(*c, "SELECT id, replay FROM submissions WHERE id > ? "
                        "ORDER BY id LIMIT 256");
        s.bind(1, after);
        while (s.step())
          page.emplace_back(s.integer(0), s.text(1));
      }
      if (page.empty())
        return;
      for (const auto &[id, replay] : page)
        visit(id, replay);
      after = page.back().first;
    }
  }

  void markFailed(std::int64_t submissionId, const std::string &why) override {
    Lease c(*this);
    Transaction t(*c, true);
    Statement(*c, "UPDATE submissions SET recheck_failure = ? WHERE id = ?")
        .bind(1, why)
        .bind(2, submissionId)
        .run();
    Statement(*c, "UPDATE entries SET failed = 1 WHERE submission_id = ?")
        .bind(1, submissionId)
        .run();
    t.commit();
  }

  std::string integrityProblems() override {
    Lease c(*this);
    std::string problems;
    Statement s(*c, "PRAGMA integrity_check");
    while (s.step()) {
      const std::string line = s.text(0);
      if (line != "ok")
        problems += line + "\n";
    }
    return problems;
  }

private:
  // A connection from the pool for one operation, given back after.
  class Lease {
  public:
    explicit Lease(SqliteStorage &s) : s_(s), c_(s.acquire()) {}
    ~Lease() { s_.release(std::move(c_)); }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    Connection *operator->() { return c_.get(); }
    Connection &operator*() { return *c_; }

  private:
    SqliteStorage &s_;
    std::unique_ptr<Connection> c_;
  };

  std::unique_ptr<Connection> acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    return std::make_unique<Connection>(path_);
  }
  void release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

  // One submission's writing, inside the batch's transaction: the kind of
  // outcome, and the ids of its entries when stored.
  static SubmitOutcome::Kind storeOne(Connection &c, const Submission &sub,
                                      std::vector<std::int64_t> &ids) {
    {
      Statement s(c, "SELECT 1 FROM submissions WHERE inputs_hash = ?");
      if (s.bind(1, sub.inputsHash).step()) {
        return SubmitOutcome::Kind::duplicate;
      }
    }
    std::int64_t player = 0;
    {
      Statement s(c, "SELECT id, key_hash FROM players WHERE name_folded = ?");
      if (s.bind(1, sub.nameFolded).step()) {
        if (s.text(1) != sub.keyHash) {
          return SubmitOutcome::Kind::nameTaken;
        }
        player = s.integer(0);
      }
    }
    if (player == 0) {
      Statement(c, "INSERT INTO players (name, name_folded, key_hash, "
                   "created_at) VALUES (?, ?, ?, "
                   "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))")
          .bind(1, sub.name)
          .bind(2, sub.nameFolded)
          .bind(3, sub.keyHash)
          .run();
      player = sqlite3_last_insert_rowid(c.db());
    }
    Statement(c, "INSERT INTO submissions (player_id, inputs_hash, replay, "
                 "program_version, pace_ns, challenge, day, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, "
                 "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))")
        .bind(1, player)
        .bind(2, sub.inputsHash)
        .bind(3, sub.replayText)
        .bind(4, sub.programVersion)
        .bind(5, sub.paceNs)
        .bind(6, sub.challenge)
        .bind(7, sub.day)
        .run();
    const std::int64_t submission = sqlite3_last_insert_rowid(c.db());
    for (const GameResult &game : sub.games) {
      Statement(c, "INSERT INTO entries (submission_id, game_index, score, "
                   "passes, day) VALUES (?, ?, ?, ?, ?)")
          .bind(1, submission)
          .bind(2, game.gameIndex)
          .bind(3, game.score)
          .bind(4, game.passes)
          .bind(5, sub.day)
          .run();
      ids.push_back(sqlite3_last_insert_rowid(c.db()));
    }
    return SubmitOutcome::Kind::stored;
  }

  struct Pending {
    const Submission *submission = nullptr;
    SubmitOutcome::Kind kind = SubmitOutcome::Kind::stored;
    std::vector<std::int64_t> ids;
    std::exception_ptr error;
    bool done = false;
  };
  static constexpr std::size_t kBatch = 256;

  void writeBatch(const std::vector<Pending *> &batch) {
    try {
      Lease c(*this);
      Transaction t(*c, true);
      for (Pending *p : batch) {
        c->exec("SAVEPOINT one");
        try {
          p->kind = storeOne(*c, *p->submission, p->ids);
          c->exec("RELEASE one");
        } catch (...) {
          p->error = std::current_exception();
          p->ids.clear();
          // A full disk or an I/O error may have ended the whole
          // transaction: then the batch is lost, each is told so.
          if (sqlite3_get_autocommit(c->db()))
            throw;
          c->exec("ROLLBACK TO one");
          c->exec("RELEASE one");
        }
      }
      t.commit();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      for (Pending *p : batch) {
        p->error = p->error ? p->error : error;
        p->ids.clear();
      }
    }
  }

  // Its place on its board: after every better score and every earlier
  // entry of the same score.
  static std::int64_t rankOf(Connection &c, const StoredEntry &e) {
    // Two ranges of the score index, rather than one condition with an
    // OR, which would read the whole index.
    Statement s(c, "SELECT (SELECT count(*) FROM entries WHERE failed = 0 "
                   "AND score > ?1) + (SELECT count(*) FROM entries WHERE "
                   "failed = 0 AND score = ?1 AND id < ?2)");
    s.bind(1, e.score).bind(2, e.id).step();
    return s.integer(0) + 1;
  }

  static std::int64_t dayRankOf(Connection &c, const StoredEntry &e) {
    if (!e.day)
      return 0;
    Statement s(c, "SELECT (SELECT count(*) FROM entries WHERE day = ?1 "
                   "AND failed = 0 AND score > ?2) + (SELECT count(*) FROM "
                   "entries WHERE day = ?1 AND failed = 0 AND score = ?2 AND "
                   "id < ?3)");
    s.bind(1, *e.day).bind(2, e.score).bind(3, e.id).step();
    return s.integer(0) + 1;
  }

  static std::optional<EntryWithReplay> entryOn(Connection &c,
                                                std::int64_t id) {
    static const std::string kOne =
        "SELECT e.id, p.name, e.score, e.passes, e.game_index, e.day, "
        "s.challenge, s.created_at, s.recheck_failure, e.failed, s.replay, "
        "s.program_version FROM entries e JOIN submissions s ON s.id = "
        "e.submission_id JOIN players p ON p.id = s.player_id WHERE e.id = ?";
    EntryWithReplay found;
    {
      Statement s(c, kOne.c_str());
      if (!s.bind(1, id).step())
        return std::nullopt;
      found.entry = entryOf(s);
      found.replayText = s.text(10);
      found.programVersion = s.text(11);
      if (s.integer(9) != 0) {
        found.entry.rank = 0;
        return found;
      }
    }
    found.entry.rank = rankOf(c, found.entry);
    found.entry.dayRank = dayRankOf(c, found.entry);
    return found;
  }

  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex writing_;
  std::condition_variable written_;
  std::deque<Pending *> queue_;
  bool writer_ = false;
};

} // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string &path) {
  auto storage = std::make_unique<SqliteStorage>(path);
  storage->migrate();
  return storage;
}

} // namespace hb::board
