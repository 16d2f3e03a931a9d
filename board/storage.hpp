// The board's storage: one interface, the same operations on SQLite and on
// PostgreSQL. Every operation is one transaction, so that several board
// processes on one database never see half a submission, and nothing a
// process keeps in memory is needed by another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::board {

// The database cannot be reached or refused the work (the server answers
// 503); a bad location or a schema newer than this build is a
// std::runtime_error too, at open.
class StorageUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One finished game of a checked replay.
struct GameResult {
  int gameIndex = 0; // 1 for the run's first game
  int score = 0;
  int passes = 0;
};

// A replay that checked, ready to store: its player, the hash of its
// inputs (what makes two submissions the same), its text and its games.
struct Submission {
  std::string name;       // as the player wrote it
  std::string nameFolded; // the name in lower case: unique on the board
  std::string keyHash;    // the player's key, hashed (never the key)
  std::string inputsHash; // hex
  std::string replayText;
  std::string programVersion;
  std::int64_t paceNs = 0;
  std::optional<std::uint32_t> challenge; // the run's challenge code
  std::optional<std::string> day; // YYYY-MM-DD when played on that day's code
  std::vector<GameResult> games;
};

struct StoredEntry {
  std::int64_t id = 0;
  std::string name;
  int score = 0;
  int passes = 0;
  int gameIndex = 0;
  std::optional<std::string> day;
  std::optional<std::uint32_t> challenge;
  std::string createdAt; // UTC, ISO 8601
  std::int64_t rank = 0; // on the all-time board; 0 when it no longer checks
  // On its day's board (0: none, or not known): a daily board's listing
  // gives this, not the all-time rank.
  std::int64_t dayRank = 0;
  std::optional<std::string> recheckFailure; // why it no longer checks
};

struct EntryWithReplay {
  StoredEntry entry;
  std::string replayText;
  std::string programVersion;
};

struct SubmitOutcome {
  enum class Kind { stored, duplicate, nameTaken };
  Kind kind = Kind::stored;
  std::vector<StoredEntry> entries; // stored: one per game, with their ranks
};

// Which entries a board lists: all time, or the games of one day's code.
struct BoardQuery {
  std::optional<std::string> day;
  int limit = 50;
  int offset = 0;
};

class Storage {
public:
  virtual ~Storage() = default;
  // Brings the schema up to this build's numbered migrations.
  virtual void migrate() = 0;
  // Binds the name to the key at its first entry; refuses the same inputs
  // twice and a name another key owns. Nothing is stored unless all is.
  virtual SubmitOutcome submit(const Submission &submission) = 0;
  // Ranked best first (ties: the earlier entry first); entries that no
  // longer check are left out.
  virtual std::vector<StoredEntry> board(const BoardQuery &query) = 0;
  virtual std::optional<EntryWithReplay> entry(std::int64_t id) = 0;
  // A player's entries, best first; none when the name is unknown.
  virtual std::vector<StoredEntry> player(const std::string &nameFolded) = 0;
  // Every stored submission's replay, for a re-check with this build.
  virtual void forEachReplay(
      const std::function<void(std::int64_t submissionId,
                               const std::string &replayText)> &visit) = 0;
  // Marks a submission's entries as no longer checking (never deletes).
  virtual void markFailed(std::int64_t submissionId,
                          const std::string &why) = 0;
  // The database's own integrity check: empty when it passes.
  virtual std::string integrityProblems() = 0;
};

// "sqlite:PATH" or "postgresql://…" (or "postgres://…"); a location of
// neither kind is a std::runtime_error naming it.
std::unique_ptr<Storage> openStorage(const std::string &location);

} // namespace hb::board
