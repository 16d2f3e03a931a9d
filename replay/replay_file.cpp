/*
 * Turns replays into text and back. Writing goes from an entry through replayLine to a text
 * function for its kind. Reading goes through Parser, which walks the text line by line, header
 * first, and throws Bad at the first broken rule. parseReplay collects the entries in memory,
 * while ReplayCursor checks the whole text and then hands out one entry at a time; both turn Bad
 * into an error string. The digest functions reduce a screen to the values that checkpoints carry.
 */
#include "replay/replay_file.hpp"

#include "replay/challenge_code.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace hb {

using platform::Cell;
using platform::Cells;
using platform::Duration;
using platform::InputEvent;
using platform::kColumns;
using platform::kDownArrow;
using platform::KeyPress;
using platform::kRows;
using platform::WallTime;

namespace {

// Both bounds are allowed values; readPace hands the upper one to number and tests the lower one
// itself.
constexpr std::int64_t kMinPaceNs = 10'000'000;
constexpr std::int64_t kMaxPaceNs = 1'000'000'000;

// -- Writing ------------------------------------------------------------------

std::string twoDigits(int n) {
  // Keeps the last two decimal digits: 7 gives "07" and 123 gives "23". n must not be negative.
  return std::string{static_cast<char>('0' + n / 10 % 10),
                     static_cast<char>('0' + n % 10)};
}

// Writes the three forms readKey takes. A space cannot stand as a bare character, because the
// parser splits fields at spaces, so with scan 0 it becomes "32:0".
std::string keyText(KeyPress key) {
  if (key == kDownArrow)
    return "down";
  if (key.scan == 0 && key.code > ' ' && key.code < 127)
    return std::string(1, static_cast<char>(key.code));
  return std::to_string(key.code) + ":" + std::to_string(key.scan);
}

// Only what changes the game is recorded: keys, breaks and the ends that
// come from outside.
std::string inputText(const InputEvent &event) {
  using Kind = InputEvent::Kind;
  if (event.kind == Kind::key)
    return "key " + keyText(event.key);
  if (event.kind == Kind::breakKey)
    return "break";
  if (event.kind == Kind::closed)
    return event.signal == 0 ? "closed"
                             : "closed " + std::to_string(event.signal);
  if (event.kind == Kind::terminate)
    return "signal " + std::to_string(event.signal);
  // A kind that isRecorded turns down ends here. The parser knows no entry of this name, so such
  // an event must not reach a replay file.
  return "?";
}

// Leaves the row digests out, since describeEntry uses this text too; entryText appends them for
// the file.
std::string checkpointText(const Checkpoint &c) {
  if (c.kind == Checkpoint::Kind::passEnd)
    return "pass " + std::to_string(c.pass) + " score " +
           std::to_string(c.score) + " screen " + digestText(c.screen);
  return "over score " + std::to_string(c.score) + " high " +
         std::to_string(c.highScore) + " screen " + digestText(c.screen);
}

std::string rowsText(const std::array<std::uint8_t, kRows> &rows) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t digest : rows) {
    // The high half goes first, as readRows expects: 10 becomes "0a".
    text += kHex[digest >> 4];
    text += kHex[digest & 15];
  }
  return text;
}

// The entry as its line in the file reads, after the point.
std::string entryText(const ReplayEntry &entry) {
  // rowsKnown chooses between the short and the long form of the line, 7 or 9 fields for a pass
  // and 8 or 10 for a game over, which are the counts readEntry accepts.
  if (const auto *checkpoint = std::get_if<Checkpoint>(&entry.what))
    return checkpointText(*checkpoint) +
           (checkpoint->rowsKnown ? " rows " + rowsText(checkpoint->rows) : "");
  return describeEntry(entry);
}

std::string endText(const RunEnd &end) {
  switch (end.kind) {
  case RunEnd::Kind::normal:
    return "end normal";
  case RunEnd::Kind::breakKey:
    return "end break";
  case RunEnd::Kind::closed:
    return "end closed";
  case RunEnd::Kind::signal:
    return "end signal " + std::to_string(end.signal);
  case RunEnd::Kind::error:
    return "end error";
  case RunEnd::Kind::crashed:
    // Signal 0 stands for no signal and is left out, because readSignal refuses a 0.
    return end.signal == 0 ? "end crashed"
                           : "end crashed signal " + std::to_string(end.signal);
  }
  return "end ?";
}

std::string seedText(const std::optional<WallTime> &seed) {
  if (!seed)
    return "none";
  return twoDigits(seed->hours) + ":" + twoDigits(seed->minutes) + ":" +
         twoDigits(seed->seconds) + "." + twoDigits(seed->hundredths);
}

// -- Reading ------------------------------------------------------------------

bool isControl(char ch) {
  // Without the cast, bytes from 128 up would be negative where char is signed and would count as
  // control characters.
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 32 || byte == 127;
}

// A field of the replay as an error quotes it: its first 20 bytes, every
// byte outside printable ASCII written as \xNN, so that what the message
// shows is the field's bytes and never a command to the terminal.
std::string quoted(std::string_view field) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : field.substr(0, 20)) {
    const auto byte = static_cast<unsigned char>(ch);
    // The backslash is escaped as well, as \x5c, so that a field which really holds the four
    // characters \x1b cannot be mistaken for an escaped byte.
    if (byte >= 32 && byte < 127 && ch != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "\"";
}

// Thrown inside the parser; parseReplay turns it into its one error line.
struct Bad {
  int line;
  std::string why;
};

// Makes one pass over a text that the caller keeps alive: text_ and the fields_ cut from it are
// views, and each nextLine replaces the fields. Call header once, before the first next, since
// both read on from the same offset_.
class Parser {
public:
  explicit Parser(std::string_view text) : text_(text) {}

  Replay parse() {
    Replay replay = header();
    // One entry a line after the four of the header: room for them all at
    // once, rather than growing by doubling to twice what is needed.
    const auto lines =
        static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
    // From format 3 on the header has a fifth line, so the count is one over: 10 line ends reserve
    // 6 places for 5 entries. It is only room, not a limit.
    replay.entries.reserve(lines > 4 ? lines - 4 : 0);
    // One entry serves the whole loop; next assigns it anew, so it does not matter that push_back
    // moved from it.
    ReplayEntry entry;
    while (next(entry))
      replay.entries.push_back(std::move(entry));
    return replay;
  }

  // The four lines of the header, as a replay without entries.
  Replay header() {
    // Comes before any line is read, and parse counts line ends only after header returns, so an
    // oversized text is never scanned.
    if (text_.size() > kReplayMaxBytes)
      throw Bad{1, "the file is larger than any replay (16 MB)"};
    Replay replay;
    // The calls follow the order of the lines in the file. The version has to come first, as it
    // decides whether a challenge line is expected; before format 3 the challenge stays empty.
    replay.formatVersion = readMagic();
    replay.programVersion = readProgram();
    replay.pace = readPace();
    replay.seed = readSeed();
    if (replay.formatVersion >= 3)
      replay.challenge = readChallenge();
    return replay;
  }

  // The next entry; false after the end line, which must be the last.
  bool next(ReplayEntry &entry) {
    if (!nextLine()) {
      // Running out of lines is right only once the end line has been read. line_ + 1 names the
      // line that should have come.
      if (!ended_)
        throw Bad{line_ + 1, "the file stops before its end line: it is cut "
                             "short"};
      return false;
    }
    if (ended_)
      throw Bad{line_, "nothing may follow the end line"};
    entry = readEntry();
    // Equal points pass, so several entries may share one; only a step back is refused.
    if (entry.point < lastPoint_)
      throw Bad{line_, "input point " + std::to_string(entry.point) +
                           " comes before the one of the line above (" +
                           std::to_string(lastPoint_) + ")"};
    lastPoint_ = entry.point;
    // The next call uses this to tell a finished text from a cut one.
    ended_ = std::holds_alternative<RunEnd>(entry.what);
    return true;
  }

private:
  // Splits the next line into fields; false at the end of the text.
  bool nextLine() {
    // A text that is not empty gets here only after a final line end. A last line without one is
    // an error rather than read as it stands, since "end signal 1" may be what is left of "end
    // signal 11".
    if (offset_ == text_.size())
      return false;
    ++line_;
    const std::size_t end = text_.find('\n', offset_);
    if (end == std::string_view::npos)
      throw Bad{line_, "the line is cut short (no line end)"};
    std::string_view line = text_.substr(offset_, end - offset_);
    offset_ = end + 1;
    // One carriage return before the line end is dropped, so that files with CRLF line ends pass
    // the control character test below.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // Anywhere in the line, not only where a field starts: a replay's
    // text is quoted back to a terminal, where such a byte is a command.
    for (const char ch : line)
      if (isControl(ch) && ch != '\t')
        throw Bad{line_, "a control character has no place in a replay"};
    fields_.clear();
    std::size_t i = 0;
    while (i < line.size()) {
      const char ch = line[i];
      // A run of blanks counts as one separator and blanks at either end are skipped, so no field
      // is ever empty.
      if (ch == ' ' || ch == '\t') {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        ++i;
      fields_.push_back(line.substr(start, i - start));
    }
    // Ensures that fields_[0] exists, which readEntry uses without a test. A line of blanks alone
    // counts as empty too.
    if (fields_.empty())
      throw Bad{line_, "an empty line"};
    return true;
  }

  // For the header, where the end of the text is always an error; next calls nextLine directly
  // because there it may be the proper end.
  void expectLine(std::string_view what) {
    if (!nextLine())
      throw Bad{line_ + 1, "the file stops before its " + std::string(what) +
                               " line: it is cut short"};
  }

  int readMagic() {
    // Tested on the raw text before nextLine, so that a file of another kind is told it is no
    // replay instead of being faulted for a control character or a missing line end.
    if (!text_.starts_with(kReplayMagic))
      throw Bad{1, "not a HULL BREAKER replay (it does not begin with \"" +
                       std::string(kReplayMagic) + "\")"};
    expectLine("first");
    if (fields_.size() != 3 || fields_[0] != "hull-breaker" ||
        fields_[1] != "replay")
      throw Bad{line_, "not a HULL BREAKER replay"};
    // The limit lies far above the versions read here, so that a file from a newer format gets the
    // message naming its version, not the one about a bad number. It also keeps the value within
    // an int.
    const auto version = number(fields_[2], 1'000'000);
    if (!version)
      throw Bad{line_, "the format version is not a number"};
    if (*version < kOldestReplayFormatVersion ||
        *version > kReplayFormatVersion)
      throw Bad{line_, "replay format version " + std::to_string(*version) +
                           "; this program reads versions " +
                           std::to_string(kOldestReplayFormatVersion) + " to " +
                           std::to_string(kReplayFormatVersion)};
    return static_cast<int>(*version);
  }

  std::string readProgram() {
    expectLine("program");
    if (fields_.size() != 2 || fields_[0] != "program")
      throw Bad{line_, "expected \"program VERSION\""};
    const std::string_view v = fields_[1];
    if (v.size() > 32)
      throw Bad{line_, "the program version is too long"};
    return std::string(v);
  }

  Duration readPace() {
    expectLine("pace");
    if (fields_.size() != 2 || fields_[0] != "pace" ||
        !fields_[1].ends_with("ns"))
      throw Bad{line_, "expected \"pace NANOSECONDSns\""};
    // ends_with has shown that there are two characters to cut. A bare "ns" leaves an empty
    // string, which number refuses; "50000000ns" gives 50 ms.
    const auto ns = number(fields_[1].substr(0, fields_[1].size() - 2),
                           static_cast<std::uint64_t>(kMaxPaceNs));
    if (!ns || static_cast<std::int64_t>(*ns) < kMinPaceNs)
      throw Bad{line_, "the pace is out of range (10 to 1000 ms)"};
    return Duration{static_cast<std::int64_t>(*ns)};
  }

  std::optional<WallTime> readSeed() {
    expectLine("seed");
    if (fields_.size() != 2 || fields_[0] != "seed")
      throw Bad{line_, "expected \"seed HH:MM:SS.hh\" or \"seed none\""};
    const std::string_view t = fields_[1];
    if (t == "none")
      return std::nullopt;
    // Two digits, a leading zero and all.
    const auto part = [&](std::size_t at, int max) -> int {
      // n is worked out before the characters are tested, but is compared only once both have
      // proved to be digits.
      const char high = t[at], low = t[at + 1];
      const int n = (high - '0') * 10 + (low - '0');
      if (high < '0' || high > '9' || low < '0' || low > '9' || n > max)
        throw Bad{line_, "the seed time is not a time of day"};
      return n;
    };
    // Length and separators are tested first, since part indexes t without a bounds test: its
    // positions 0, 3, 6 and 9 reach up to index 10, the last of the 11 characters.
    if (t.size() != 11 || t[2] != ':' || t[5] != ':' || t[8] != '.')
      throw Bad{line_, "the seed time is not a time of day (HH:MM:SS.hh)"};
    return WallTime{part(0, 23), part(3, 59), part(6, 59), part(9, 99)};
  }

  std::optional<std::uint32_t> readChallenge() {
    expectLine("challenge");
    if (fields_.size() != 2 || fields_[0] != "challenge")
      throw Bad{line_, "expected \"challenge CODE\" or \"challenge none\""};
    if (fields_[1] == "none")
      return std::nullopt;
    // Either case is read, while challengeCodeText writes lower case, so "3FA2C1" is written back
    // as "3fa2c1".
    const auto code = parseChallengeCode(fields_[1]);
    if (!code)
      throw Bad{line_, "a challenge code is six hexadecimal digits"};
    return code;
  }

  ReplayEntry readEntry() {
    ReplayEntry entry;
    // Counts from 1 in the text that was read; replayLine does not write it.
    entry.line = line_;
    const auto point = number(fields_[0], kReplayMaxPoint);
    if (!point)
      throw Bad{line_, "an entry starts with its input point, a number up "
                       "to 10^15"};
    entry.point = *point;
    if (fields_.size() < 2)
      throw Bad{line_, "an input point without an entry"};
    const std::string_view kind = fields_[1];
    if (kind == "key") {
      arity(3);
      entry.what = InputEvent{InputEvent::Kind::key, readKey(fields_[2]), 0};
    } else if (kind == "break") {
      arity(2);
      entry.what = InputEvent{InputEvent::Kind::breakKey, {}, 0};
    } else if (kind == "closed") {
      // The entries with an optional part are all tested this way: the short count passes, and any
      // other must equal the long one. A "closed" line with four fields is therefore told that it
      // takes 1 value.
      if (fields_.size() != 2)
        arity(3);
      entry.what = InputEvent{InputEvent::Kind::closed,
                              {},
                              fields_.size() == 3 ? readSignal(fields_[2]) : 0};
    } else if (kind == "signal") {
      arity(3);
      entry.what =
          InputEvent{InputEvent::Kind::terminate, {}, readSignal(fields_[2])};
    } else if (kind == "pass") {
      // Settles the number of fields before the fixed positions below are used; the two extra ones
      // are "rows" and its digests.
      if (fields_.size() != 7)
        arity(9);
      Checkpoint c;
      c.kind = Checkpoint::Kind::passEnd;
      c.pass = signedValue(fields_[2], 1, 25, "pass");
      keyword(3, "score");
      // The range of a signed 16-bit number, for the scores and the high score alike.
      c.score = signedValue(fields_[4], -32768, 32767, "score");
      keyword(5, "screen");
      c.screen = readDigest(fields_[6]);
      readRowsAt(7, c);
      entry.what = c;
    } else if (kind == "over") {
      if (fields_.size() != 8)
        arity(10);
      Checkpoint c;
      c.kind = Checkpoint::Kind::gameOver;
      keyword(2, "score");
      c.score = signedValue(fields_[3], -32768, 32767, "score");
      keyword(4, "high");
      c.highScore = signedValue(fields_[5], -32768, 32767, "high score");
      keyword(6, "screen");
      c.screen = readDigest(fields_[7]);
      readRowsAt(8, c);
      entry.what = c;
    } else if (kind == "end") {
      entry.what = readEnd();
    } else {
      throw Bad{line_, "unknown entry " + quoted(kind)};
    }
    return entry;
  }

  // Has to accept what endText writes. "signal" and "crashed" return early because their lines are
  // longer; the other ends share one length test, made before the word is known, so a long line
  // with an unknown word is faulted for its length.
  RunEnd readEnd() {
    if (fields_.size() < 3)
      throw Bad{line_, "the end line says how the run ended"};
    const std::string_view how = fields_[2];
    RunEnd end;
    if (how == "signal") {
      arity(4);
      end.kind = RunEnd::Kind::signal;
      end.signal = readSignal(fields_[3]);
      return end;
    }
    if (how == "crashed") {
      end.kind = RunEnd::Kind::crashed;
      if (fields_.size() == 3)
        return end;
      arity(5);
      keyword(3, "signal");
      end.signal = readSignal(fields_[4]);
      return end;
    }
    arity(3);
    if (how == "normal")
      end.kind = RunEnd::Kind::normal;
    else if (how == "break")
      end.kind = RunEnd::Kind::breakKey;
    else if (how == "closed")
      end.kind = RunEnd::Kind::closed;
    else if (how == "error")
      end.kind = RunEnd::Kind::error;
    else
      throw Bad{line_, "unknown end " + quoted(how)};
    return end;
  }

  // n counts the point and the entry's name too, hence n - 2 in the message: arity(3) on a "key"
  // line reports 1 value. fields_[1] must exist, which readEntry has tested.
  void arity(std::size_t n) const {
    if (fields_.size() != n)
      throw Bad{line_, quoted(fields_[1]) + " takes " + std::to_string(n - 2) +
                           " value" + (n == 3 ? "" : "s") + " after it"};
  }

  // `at` counts from 0 and the message from 1. The field must exist, so the arity of the line is
  // settled before this is called.
  void keyword(std::size_t at, std::string_view word) const {
    if (fields_[at] != word)
      throw Bad{line_, "expected \"" + std::string(word) + "\" in field " +
                           std::to_string(at + 1)};
  }

  KeyPress readKey(std::string_view token) const {
    if (token == "down")
      return kDownArrow;
    // Comes before the search for a colon, so that ":" can be a key itself. A lone "5" is the
    // character 5, code 53; code 5 has to be written "5:0".
    if (token.size() == 1 && token[0] > ' ' && token[0] < 127)
      return KeyPress{static_cast<std::uint8_t>(token[0]), 0};
    const std::size_t colon = token.find(':');
    if (colon != std::string_view::npos) {
      const auto code = number(token.substr(0, colon), 255);
      const auto scan = number(token.substr(colon + 1), 255);
      if (code && scan)
        return KeyPress{static_cast<std::uint8_t>(*code),
                        static_cast<std::uint8_t>(*scan)};
    }
    throw Bad{line_, "a key is a character, \"down\" or CODE:SCAN with both "
                     "0 to 255"};
  }

  int readSignal(std::string_view token) const {
    const auto n = number(token, 64);
    // 0 is refused because the writers use it for no signal and then leave the field out.
    if (!n || *n == 0)
      throw Bad{line_, "a signal number is 1 to 64"};
    return static_cast<int>(*n);
  }

  int signedValue(std::string_view token, int min, int max,
                  std::string_view what) const {
    const bool negative = token.starts_with('-');
    // The magnitude may reach 32768 so that -32768 can be read; a positive 32768 gets through here
    // and fails the range test below.
    const auto magnitude = number(token.substr(negative ? 1 : 0), 32768);
    if (magnitude) {
      const long long v = negative ? -static_cast<long long>(*magnitude)
                                   : static_cast<long long>(*magnitude);
      if (v >= min && v <= max)
        return static_cast<int>(v);
    }
    throw Bad{line_, "the " + std::string(what) + " is out of range (" +
                         std::to_string(min) + " to " + std::to_string(max) +
                         ")"};
  }

  std::uint64_t readDigest(std::string_view token) const {
    std::uint64_t value = 0;
    // Sixteen digits of four bits fill the 64 bits exactly. After a bad character the loop runs on
    // with 0 in its place, but good stays false and the value is dropped.
    bool good = token.size() == 16;
    for (const char ch : token) {
      const bool digit = ch >= '0' && ch <= '9';
      const bool letter = ch >= 'a' && ch <= 'f';
      good = good && (digit || letter);
      value = value * 16 + static_cast<std::uint64_t>(digit    ? ch - '0'
                                                      : letter ? ch - 'a' + 10
                                                               : 0);
    }
    if (!good)
      throw Bad{line_, "a screen digest is 16 hexadecimal digits (0-9, a-f)"};
    return value;
  }

  // "rows DIGESTS" at field `at`, when the line goes on that far.
  void readRowsAt(std::size_t at, Checkpoint &c) const {
    // The caller has settled the field count at either `at` or two more, so when field `at`
    // exists, the one after it does too.
    c.rowsKnown = fields_.size() > at;
    if (!c.rowsKnown)
      return;
    keyword(at, "rows");
    c.rows = readRows(fields_[at + 1]);
  }

  std::array<std::uint8_t, kRows> readRows(std::string_view token) const {
    std::array<std::uint8_t, kRows> rows{};
    bool good = token.size() == 2 * rows.size();
    // Testing good here stops at the first bad character and also keeps a token of the wrong
    // length from indexing past the end of rows.
    for (std::size_t i = 0; good && i < token.size(); ++i) {
      const char ch = token[i];
      const bool digit = ch >= '0' && ch <= '9';
      const bool letter = ch >= 'a' && ch <= 'f';
      good = digit || letter;
      const int value = digit ? ch - '0' : ch - 'a' + 10;
      // Two characters make one byte: for "1f" the first leaves 1, the second 1 * 16 + 15 = 31.
      rows[i / 2] = static_cast<std::uint8_t>(rows[i / 2] * 16 + value);
    }
    if (!good)
      throw Bad{line_, "the row digests are 50 hexadecimal digits (0-9, a-f)"};
    return rows;
  }

  // A decimal number up to max, without sign or leading zeros.
  static std::optional<std::uint64_t> number(std::string_view s,
                                             std::uint64_t max) {
    // Any 19 digits fit in 64 bits, so the conversion cannot overflow. "0" passes and "07" does
    // not.
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0'))
      return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops quietly at the first character that is no digit, so ptr has to be at the
    // end or "12x" would pass as 12.
    if (ec != std::errc{} || ptr != s.data() + s.size() || value > max)
      return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t offset_ = 0;
  int line_ = 0;
  bool ended_ = false;
  std::uint64_t lastPoint_ = 0;
  std::vector<std::string_view> fields_;
};

} // namespace

// The kinds inputText has words for. One added here needs its text there and its branch in
// readEntry.
bool isRecorded(const InputEvent &event) {
  using Kind = InputEvent::Kind;
  return event.kind == Kind::key || event.kind == Kind::breakKey ||
         event.kind == Kind::closed || event.kind == Kind::terminate;
}

// Gives neither the point nor the row digests; replayLine writes those.
std::string describeEntry(const ReplayEntry &entry) {
  if (const auto *input = std::get_if<InputEvent>(&entry.what))
    return inputText(*input);
  if (const auto *checkpoint = std::get_if<Checkpoint>(&entry.what))
    return checkpointText(*checkpoint);
  return endText(std::get<RunEnd>(entry.what));
}

// programVersion has to be one word of at most 32 characters for readProgram to take it.
std::string replayHeader(const std::string &programVersion, Duration pace,
                         const std::optional<WallTime> &seed,
                         const std::optional<std::uint32_t> &challenge,
                         int formatVersion) {
  std::string out = std::string(kReplayMagic) + " " +
                    std::to_string(formatVersion) + "\nprogram " +
                    programVersion + "\npace " + std::to_string(pace.count()) +
                    "ns\nseed " + seedText(seed) + "\n";
  // The same bound as in Parser::header; if the two differed, the reader would miss the line or
  // take it for an entry.
  if (formatVersion >= 3)
    out += "challenge " +
           (challenge ? challengeCodeText(*challenge) : std::string("none")) +
           "\n";
  return out;
}

std::string replaySeedLine(const std::optional<WallTime> &seed) {
  return "seed " + seedText(seed);
}

std::string replayLine(const ReplayEntry &entry) {
  return std::to_string(entry.point) + " " + entryText(entry) + "\n";
}

// Entries are written as they stand. parseReplay takes the text back only if the last of them, and
// no other, is a RunEnd.
std::string writeReplay(const Replay &replay) {
  std::string out =
      replayHeader(replay.programVersion, replay.pace, replay.seed,
                   replay.challenge, replay.formatVersion);
  for (const ReplayEntry &entry : replay.entries)
    out += replayLine(entry);
  return out;
}

ReplayParse parseReplay(std::string_view text) {
  ReplayParse result;
  try {
    // Assigned only once parse has returned, so a bad text leaves no half-read replay in the
    // result.
    result.replay = Parser(text).parse();
  } catch (const Bad &bad) {
    result.error = "line " + std::to_string(bad.line) + ": " + bad.why;
  }
  return result;
}

// The parser with the one entry it has read ahead; `more` tells whether that entry is still to be
// handed out. The parser holds views, so the caller's text must outlive the cursor.
struct ReplayCursor::State {
  explicit State(std::string_view text) : parser(text) {}
  Parser parser;
  ReplayEntry entry;
  bool more = false;
};

ReplayCursor::ReplayCursor(std::string_view text) {
  try {
    // The whole text checked first, so that a bad line is an error before
    // anything plays; then read again, an entry at a time.
    Parser check(text);
    check.header();
    ReplayEntry entry;
    while (check.next(entry)) {
    }
    // A second parser, because one cannot go back to the start. As the same text has just passed,
    // advance can do without a catch of its own, provided the text has not changed since.
    state_ = std::make_unique<State>(text);
    header_ = state_->parser.header();
    // Reads the first entry ahead, so that peek has it at once.
    state_->more = state_->parser.next(state_->entry);
  } catch (const Bad &bad) {
    error_ = "line " + std::to_string(bad.line) + ": " + bad.why;
    // Without a state, peek gives null and advance does nothing.
    state_.reset();
  }
}

// Defined here, where State is a complete type, as its unique_ptr needs.
ReplayCursor::~ReplayCursor() = default;

// Points to the single entry that advance overwrites, so copy whatever must outlast the next step.
// Null means either the end or an error.
const ReplayEntry *ReplayCursor::peek() const {
  return state_ != nullptr && state_->more ? &state_->entry : nullptr;
}

void ReplayCursor::advance() {
  if (peek() != nullptr)
    state_->more = state_->parser.next(state_->entry);
}

// FNV-1a over the character and attribute of every cell.
std::uint64_t screenDigest(const Cells &cells) {
  // The products wrap modulo 2^64 as part of the hash. Checkpoints store the result, so changing
  // the constants or the order of the values would make recorded screens differ.
  std::uint64_t h = 14695981039346656037ULL;
  for (const Cell &cell : cells) {
    h = (h ^ cell.code) * 1099511628211ULL;
    h = (h ^ cell.attribute) * 1099511628211ULL;
  }
  return h;
}

std::array<std::uint8_t, kRows> rowDigests(const Cells &cells) {
  std::array<std::uint8_t, kRows> rows{};
  for (int row = 0; row < kRows; ++row) {
    // Starts afresh for each row, so a change in one row leaves the digests of the others alone.
    std::uint64_t h = 14695981039346656037ULL;
    for (int column = 0; column < kColumns; ++column) {
      const Cell &cell =
          cells[static_cast<std::size_t>(row * kColumns + column)];
      h = (h ^ cell.code) * 1099511628211ULL;
      h = (h ^ cell.attribute) * 1099511628211ULL;
    }
    // Shifts by 32, 16 and 8, after which the low byte is the exclusive or of all eight bytes of
    // h; keeping that byte alone still lets the high bits count.
    for (int shift = 32; shift >= 8; shift /= 2)
      h ^= h >> shift;
    rows[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(h);
  }
  return rows;
}

// Rows count from 1, which leaves 0 for no difference. With one byte to a row, two different rows
// can share a digest, so 0 does not prove the screens equal.
int firstDifferingRow(const std::array<std::uint8_t, kRows> &a,
                      const std::array<std::uint8_t, kRows> &b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return static_cast<int>(i) + 1;
  return 0;
}

std::string digestText(std::uint64_t digest) {
  // Sixteen digits and the terminating zero. The padding matters, as readDigest wants all sixteen:
  // 255 becomes "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(digest));
  return text;
}

} // namespace hb
