/*
 * Keeps a ranked table of finished games on disk, with the replays its entries name. gamesOfRun
 * turns a recorded run into entries; keepGames then takes the lock, reads the table, merges and
 * ranks, and writes the result back. A new replay is put in place before the table that names it,
 * and replays that lost their entry go only after the new table stands. prepareScoresFolder must
 * have succeeded first, since the lock and the file writing make no folders. Failures come back as
 * text rather than exceptions.
 */
#include "replay/best_scores.hpp"

#include "game/game_context.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb {

namespace {

constexpr std::int64_t kNormalPaceNs = Pacing{}.stepPeriod.count();
constexpr std::size_t kLongestName = 200;
// A table beyond this is no table this program wrote.
constexpr std::size_t kTableMaxBytes = 1 << 20;

// Reads errno as it stands, so it must be called before anything else that may change it.
std::string why() { return std::strerror(errno); }

// One write may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest. An interrupted call is repeated; a write of nothing counts as failure, which keeps the
// loop from running for ever.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The whole file, or none with errno set (ENOENT when it is not there).
std::optional<std::string> readWhole(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      // close may change errno, and callers tell a missing file from an unreadable one by it.
      errno = saved;
      return std::nullopt;
    }
    if (n == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The bound keeps a huge file from filling memory. The text returned then still exceeds
    // kTableMaxBytes, so readScoreTable sees that it is too long.
    if (text.size() > kTableMaxBytes + kReplayMaxBytes)
      break;
  }
  ::close(fd);
  return text;
}

bool syncFolder(const std::string &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// `text` as the file `path`, whole or not at all: written beside it,
// flushed, renamed over it, the folder flushed. Empty, or why not.
std::string replaceFile(const std::string &folder, const std::string &path,
                        std::string_view text) {
  // The temporary file lies in the same folder because rename cannot cross file systems, and the
  // process number keeps two programs' temporaries apart. For a replay the name becomes
  // "NAME.replay.tmp-321", which sweepLeftBehind recognises if a killed program leaves it.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return why();
  std::string error;
  if (!writeAll(fd, text) || ::fsync(fd) != 0)
    error = why();
  // Some file systems report a failed write only at close, so its result counts too, but it does
  // not replace an earlier error.
  if (::close(fd) != 0 && error.empty())
    error = why();
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
    error = why();
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (!syncFolder(folder))
    return why();
  return {};
}

// The whole text must be the number: "12x", " 12", "+12", an empty text and a value too large for
// `Number` are all refused.
template <typename Number>
bool parseNumber(std::string_view text, Number &out, int base = 10) {
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc{} && end == text.data() + text.size();
}

// The date as written: "YYYY-MM-DDTHH:MM:SSZ", each digit a digit.
bool isDate(std::string_view text) {
  constexpr std::string_view shape = "0000-00-00T00:00:00Z";
  if (text.size() != shape.size())
    return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i])
      return false;
  return true;
}

// Splits at single spaces. Two spaces in a row give an empty field between them, which changes the
// count and makes parseEntry refuse the line; one space at the end adds nothing.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Reads back what entryLine writes, so the two must change together. Fields 0 to 6 are score,
// passes, date, pace, challenge, game and replay name. The name is held to isKeptReplayName
// because keepGames later builds paths to unlink from it, and the date to isDate because
// scoresListing edits it by position.
std::optional<ScoreEntry> parseEntry(std::string_view line) {
  const auto f = fields(line);
  if (f.size() != 7)
    return std::nullopt;
  ScoreEntry e;
  std::int64_t pace = 0;
  if (!parseNumber(f[0], e.score) || e.score < -32768 || e.score > 32767 ||
      !parseNumber(f[1], e.passes) || e.passes < 0 || e.passes > 1000 ||
      !isDate(f[2]) || !parseNumber(f[3], pace) || pace <= 0 ||
      !parseNumber(f[5], e.game) || e.game < 1 || !isKeptReplayName(f[6]))
    return std::nullopt;
  e.date = f[2];
  e.kind.paceNs = pace;
  if (f[4] != "-") {
    std::uint32_t code = 0;
    // The code has exactly six hexadecimal digits, as "%06x" writes it: 0x1a2b is stored as
    // "001a2b", and "1a2b" is refused.
    if (f[4].size() != 6 || !parseNumber(f[4], code, 16))
      return std::nullopt;
    e.kind.challenge = code;
  }
  e.replay = f[6];
  return e;
}

std::string entryLine(const ScoreEntry &e) {
  char code[8] = "-";
  if (e.kind.challenge)
    std::snprintf(code, sizeof code, "%06x",
                  static_cast<unsigned>(*e.kind.challenge & 0xffffff));
  return std::to_string(e.score) + ' ' + std::to_string(e.passes) + ' ' +
         e.date + ' ' + std::to_string(e.kind.paceNs) + ' ' + code + ' ' +
         std::to_string(e.game) + ' ' + e.replay + '\n';
}

std::string kindHeading(const ScoreKind &kind) {
  const std::string pace = "pace " + std::to_string(kind.paceNs) + "ns";
  if (!kind.challenge)
    return pace + (kind.paceNs == kNormalPaceNs ? " (the normal pace)" : "");
  char code[8];
  std::snprintf(code, sizeof code, "%06x",
                static_cast<unsigned>(*kind.challenge & 0xffffff));
  return std::string("challenge ") + code +
         (kind.paceNs == kNormalPaceNs ? "" : ", " + pace);
}

// The order the kinds are printed in: ordinary games first, the normal
// pace first among them.
bool kindBefore(const ScoreKind &a, const ScoreKind &b) {
  // The tuple compares from left to right and false sorts before true. Ordinary games thus come
  // before challenges, challenges go by code, and within either the normal pace leads and the
  // others follow from the smallest period up.
  const auto key = [](const ScoreKind &k) {
    return std::tuple(k.challenge.has_value(), k.challenge.value_or(0),
                      k.paceNs != kNormalPaceNs, k.paceNs);
  };
  return key(a) < key(b);
}

// The lock on the table, held while it lives.
class TableLock {
public:
  // The lock sits on a file of its own because scores.txt is replaced by rename: a lock on the old
  // table would not hold back a program that opens the new one. The constructor waits until the
  // lock is free, and callers must look at error() before relying on it.
  explicit TableLock(const std::string &folder) {
    fd_ = ::open((folder + "/scores.lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = why();
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = why();
        return;
      }
    }
  }
  ~TableLock() {
    if (fd_ >= 0)
      ::close(fd_); // lets go of the lock
  }
  TableLock(const TableLock &) = delete;
  TableLock &operator=(const TableLock &) = delete;
  const std::string &error() const { return error_; }

private:
  int fd_ = -1;
  std::string error_;
};

// What runs that never came to offer their games left in replays/: the
// replay of a run that crashed (its journal puts it in place as it dies),
// and the partial file of one killed outright. Only what is old enough
// that no program still running can be about to offer it or write it.
void sweepLeftBehind(const std::string &replays,
                     const std::set<std::string> &named) {
  constexpr std::time_t kFinishedRunAge = 60 * 60;      // an hour
  constexpr std::time_t kPartialAge = 7 * 24 * 60 * 60; // a week
  DIR *folder = ::opendir(replays.c_str());
  if (folder == nullptr)
    return;
  const std::time_t now = std::time(nullptr);
  while (const dirent *entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    const bool replay = isKeptReplayName(name);
    // These names are not kept replay names, since they do not end in ".replay", so they are
    // looked for apart and given the longer age.
    const bool partial = name.find(".replay.partial-") != std::string::npos ||
                         name.find(".replay.tmp-") != std::string::npos;
    if ((!replay && !partial) || named.contains(name))
      continue;
    struct stat st {};
    // Links are not followed, so a symbolic link is not a regular file here and is left in place,
    // as are folders.
    if (::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (now - st.st_mtime > (replay ? kFinishedRunAge : kPartialAge))
      ::unlinkat(::dirfd(folder), name.c_str(), 0);
  }
  ::closedir(folder);
}

std::set<std::string> replaysNamed(const std::vector<ScoreEntry> &entries) {
  std::set<std::string> names;
  for (const ScoreEntry &e : entries)
    names.insert(e.replay);
  return names;
}

} // namespace

std::string scoresFolder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/')
    return std::string(data) + "/hull-breaker";
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.local/share/hull-breaker";
  return {};
}

bool prepareScoresFolder(const std::string &folder, std::string &error) {
  if (folder.empty()) {
    error = "there is no data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  // Each folder on the way, as mkdir -p makes them; the ones made here are
  // the player's alone.
  const std::string replays = folder + "/replays";
  // Each turn cuts the path at the next slash: "/home/ann/replays" gives "/home", "/home/ann",
  // then the whole path once find returns npos, which also ends the loop. A folder already there
  // is no error.
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = replays.find('/', slash + 1);
    const std::string part = replays.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder '" + part + "': " + why();
      return false;
    }
  }
  // Files are created, renamed and removed in both folders, which takes write and search
  // permission on each.
  if (::access(replays.c_str(), W_OK | X_OK) != 0 ||
      ::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write in '" + folder + "': " + why();
    return false;
  }
  return true;
}

std::string utcDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The time is written without colons because isKeptReplayName refuses them. A run started at
// 06:44:09 on 4 January 2027 by process 321 gets "20270104T064409Z-321.replay".
std::string keptReplayName(std::chrono::system_clock::time_point start,
                           long pid) {
  const std::time_t t = std::chrono::system_clock::to_time_t(start);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return std::string(text) + "-" + std::to_string(pid) + ".replay";
}

// With no slash allowed and no dot in front, a name cannot lead out of replays/. With no space or
// newline allowed, it also stays one field of one line in the table.
bool isKeptReplayName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName || name.front() == '.' ||
      !name.ends_with(".replay"))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
  });
}

ScoreKind kindOfRun(const Replay &replay) {
  ScoreKind kind;
  kind.paceNs = replay.pace.count();
  kind.challenge = replay.challenge;
  return kind;
}

// passEnd checkpoints are counted until another kind of checkpoint closes the game, then the count
// starts again. Two passes, an end, one pass and an end give game 1 with 2 passes and game 2 with
// 1. Passes after the last end belong to no finished game and are dropped.
std::vector<ScoreEntry> gamesOfRun(const Replay &replay,
                                   const std::string &replayName,
                                   const std::string &date) {
  std::vector<ScoreEntry> games;
  int passes = 0;
  for (const ReplayEntry &entry : replay.entries) {
    const auto *c = std::get_if<Checkpoint>(&entry.what);
    if (c == nullptr)
      continue;
    if (c->kind == Checkpoint::Kind::passEnd) {
      ++passes;
      continue;
    }
    ScoreEntry e;
    e.kind = kindOfRun(replay);
    e.score = c->score;
    e.passes = passes;
    e.date = date;
    e.replay = replayName;
    e.game = static_cast<int>(games.size()) + 1;
    games.push_back(e);
    passes = 0;
  }
  return games;
}

// The scores are swapped between the two sides so that the higher one comes first: for 120 against
// 90 the test begins with 90 < 120. The dates compare as text, which is also their order in time
// because every part has a fixed width with the year first.
bool ranksAbove(const ScoreEntry &a, const ScoreEntry &b) {
  return std::tie(b.score, a.date, a.replay, a.game) <
         std::tie(a.score, b.date, b.replay, b.game);
}

std::vector<ScoreEntry> rankedTables(std::vector<ScoreEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ScoreEntry &a, const ScoreEntry &b) {
                     if (a.kind != b.kind)
                       return kindBefore(a.kind, b.kind);
                     return ranksAbove(a, b);
                   });
  // The same game offered twice (a table merged with itself) counts once.
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  std::vector<ScoreEntry> kept;
  std::size_t ofKind = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Counts from 0 within a kind and starts again where the kind changes, so positions 0 to 9 are
    // kept and the eleventh entry of a kind is left out.
    ofKind = i > 0 && entries[i].kind == entries[i - 1].kind ? ofKind + 1 : 0;
    if (ofKind < kScoreTableSize)
      kept.push_back(entries[i]);
  }
  return kept;
}

ScoreTableParse parseScoreTable(std::string_view text) {
  ScoreTableParse parse;
  const std::size_t headerEnd = text.find('\n');
  const std::string_view header = text.substr(0, headerEnd);
  const std::string magic = std::string(kScoreTableMagic) + " ";
  int version = 0;
  if (!header.starts_with(magic) ||
      !parseNumber(header.substr(magic.size()), version)) {
    parse.error = "it is not a table of scores";
    return parse;
  }
  if (version != kScoreTableFormatVersion) {
    parse.error = "its format (" + std::to_string(version) +
                  ") is not this program's (" +
                  std::to_string(kScoreTableFormatVersion) + ")";
    return parse;
  }
  // A header without a newline is a valid table with no entries; headerEnd + 1 would wrap to 0
  // here and read the header as an entry.
  if (headerEnd == std::string_view::npos)
    return parse;
  std::string_view rest = text.substr(headerEnd + 1);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (auto entry = parseEntry(rest.substr(0, end)))
      parse.entries.push_back(*entry);
    // The last line may lack its newline; the bound then keeps remove_prefix within the text.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return parse;
}

std::string scoreTableText(const std::vector<ScoreEntry> &entries) {
  std::string text = std::string(kScoreTableMagic) + " " +
                     std::to_string(kScoreTableFormatVersion) + "\n";
  for (const ScoreEntry &e : entries)
    text += entryLine(e);
  return text;
}

ScoreTableParse readScoreTable(const std::string &folder) {
  const std::string path = folder + "/scores.txt";
  ScoreTableParse parse;
  const auto text = readWhole(path);
  if (!text) {
    // A missing file is the state before the first game is kept, so it gives an empty table and no
    // error. An empty file, however, lacks the header and is an error.
    if (errno != ENOENT)
      parse.error = "cannot read '" + path + "': " + why();
    return parse;
  }
  if (text->size() > kTableMaxBytes) {
    parse.error = "'" + path + "' is too long for a table of scores";
    return parse;
  }
  parse = parseScoreTable(*text);
  if (!parse.error.empty())
    parse.error = "'" + path + "': " + parse.error;
  return parse;
}

// The table is read only after the lock is held, since another program may have written it while
// this one waited. An unreadable table or one of another format stops everything before a write,
// so it is not replaced by a table of this run alone.
KeptGames keepGames(const std::string &folder, const std::string &runName,
                    const std::vector<ScoreEntry> &games,
                    const std::string &recordedAt) {
  KeptGames kept;
  const std::string replays = folder + "/replays/";
  const bool runInFolder = recordedAt == replays + runName;
  // The run's replay when none of its games is kept: gone from replays/.
  const auto dropRun = [&] {
    if (runInFolder)
      ::unlink(recordedAt.c_str());
  };
  TableLock lock(folder);
  if (!lock.error().empty()) {
    kept.error =
        "cannot lock the table of scores in '" + folder + "': " + lock.error();
    dropRun();
    return kept;
  }
  const ScoreTableParse old = readScoreTable(folder);
  if (!old.error.empty()) {
    kept.error = old.error;
    dropRun();
    return kept;
  }
  std::vector<ScoreEntry> merged = old.entries;
  merged.insert(merged.end(), games.begin(), games.end());
  merged = rankedTables(merged);
  // A game made the table if it is still there after ranking and cutting to size.
  const auto made = [&](const ScoreEntry &e) {
    return std::find(merged.begin(), merged.end(), e) != merged.end();
  };
  const bool anyMade = std::any_of(games.begin(), games.end(), made);
  // The entries must never name a replay that is not there.
  if (anyMade && !runInFolder) {
    const auto text = readWhole(recordedAt);
    std::string error =
        text ? replaceFile(replays, replays + runName, *text) : why();
    if (!error.empty()) {
      kept.error = "cannot keep the replay in '" + replays + "': " + error;
      return kept;
    }
  }
  // A run that adds nothing to the table does not cause a write.
  if (merged != rankedTables(old.entries)) {
    const std::string error =
        replaceFile(folder, folder + "/scores.txt", scoreTableText(merged));
    if (!error.empty()) {
      kept.error =
          "cannot write the table of scores in '" + folder + "': " + error;
      if (anyMade)
        ::unlink((replays + runName).c_str());
      else
        dropRun();
      return kept;
    }
  }
  const std::set<std::string> named = replaysNamed(merged);
  // The candidates for removal are the replays named before, plus the run's own if it was recorded
  // in replays/. A recording made elsewhere is not removed, even when no game of it is kept.
  std::set<std::string> before = replaysNamed(old.entries);
  if (runInFolder)
    before.insert(runName);
  for (const std::string &name : before)
    if (!named.contains(name))
      ::unlink((replays + name).c_str());
  sweepLeftBehind(replays, named);
  for (const ScoreEntry &game : games)
    if (made(game) && (!kept.best || ranksAbove(game, *kept.best)))
      kept.best = game;
  if (kept.best) {
    // Only entries of the best game's kind count. The rank is one more than the number of entries
    // above it: with two above, it is third.
    for (const ScoreEntry &e : merged) {
      if (e.kind != kept.best->kind)
        continue;
      ++kept.count;
      if (ranksAbove(e, *kept.best))
        ++kept.rank;
    }
    ++kept.rank;
  }
  return kept;
}

// 11, 12 and 13 take "th" despite their last digit, in every hundred: 21 gives "21st", but 111
// gives "111th".
std::string ordinal(std::size_t n) {
  const std::size_t tens = n % 100, ones = n % 10;
  const char *suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

std::string newBestLine(const KeptGames &kept) {
  if (!kept.best)
    return {};
  return "New best: " + std::to_string(kept.best->score) + ", " +
         ordinal(kept.rank) + " of your " + std::to_string(kept.count) +
         " (hull-breaker --scores)";
}

// Entries must come grouped by kind, as rankedTables returns them, because a heading is printed
// wherever the kind changes. The rank starts again under each heading, while the best:N number
// runs on.
std::string
scoresListing(const std::string &folder, const std::vector<ScoreEntry> &entries,
              const std::function<std::string(const ScoreEntry &)> &noteOf) {
  if (entries.empty())
    return "No scores kept yet (" + folder + ")\n";
  std::string text;
  std::size_t rank = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScoreEntry &e = entries[i];
    if (i == 0 || e.kind != entries[i - 1].kind) {
      text += (i == 0 ? "" : "\n") + kindHeading(e.kind) + "\n" +
              "  entry    rank  score  passes  date (UTC)           replay\n";
      rank = 0;
    }
    char line[128];
    // Turns "2027-01-04T06:44:09Z" into "2027-01-04 06:44:09"; position 10 is the "T", so the date
    // must have the form isDate checks.
    std::string date = e.date;
    date[10] = ' ';
    date.pop_back();
    // The entry's name for --submit best:N, counted down the whole listing.
    const std::string entry = "best:" + std::to_string(i + 1);
    std::snprintf(line, sizeof line, "  %-7s  %4zu  %5d  %6d  %s  ",
                  entry.c_str(), ++rank, e.score, e.passes, date.c_str());
    const std::string note = noteOf ? noteOf(e) : std::string();
    // The folder, replay name and note can be of any length, so they are joined as strings and
    // kept out of the fixed buffer.
    text += line + folder + "/replays/" + e.replay + " (game " +
            std::to_string(e.game) + ")" + (note.empty() ? "" : ", " + note) +
            "\n";
  }
  return text;
}

} // namespace hb
