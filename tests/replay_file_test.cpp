// The replay file: what the recorder writes reads back the same, and a
// file that is not a good replay gets one clear error naming its line.
#include "replay/challenge_code.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_source.hpp"
#include "tests/support/shell_helpers.hpp"
#include "tests/support/sized_replay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

namespace {

using hb::parseReplay;

const std::string kHeader = "hull-breaker replay 1\n"
                            "program 1.2.0\n"
                            "pace 109850664ns\n"
                            "seed 09:30:17.05\n";
// Row digests: 25 of two digits.
const std::string kRows =
    " rows 00112233445566778899aabbccddeeff0001020304050607ff";

TEST(ReplayFile, EveryKindOfEntryReadsBackAsWritten) {
  const std::string text = kHeader +
                           "15 key x\n"
                           "16 key down\n"
                           "16 key 0:72\n"
                           "17 key 32:0\n"
                           "20 break\n"
                           "131 pass 1 score -27 screen "
                           "41ef3094c6cc85a4" +
                           kRows +
                           "\n"
                           "359 over score 27 high 32767 screen "
                           "0123456789abcdef" +
                           kRows +
                           "\n"
                           "360 closed 1\n"
                           "360 closed\n"
                           "361 signal 15\n"
                           "361 end signal 15\n";
  const auto parsed = parseReplay(text);
  ASSERT_EQ(parsed.error, "");
  const hb::Replay &r = *parsed.replay;
  EXPECT_EQ(r.formatVersion, 1);
  EXPECT_EQ(r.programVersion, "1.2.0");
  EXPECT_EQ(r.pace, hb::platform::Duration{109'850'664});
  ASSERT_TRUE(r.seed);
  EXPECT_EQ(r.seed->seconds, 17);
  EXPECT_EQ(r.seed->hundredths, 5);
  ASSERT_EQ(r.entries.size(), 11u);
  const auto &space = std::get<hb::platform::InputEvent>(r.entries[3].what);
  EXPECT_EQ(space.key, (hb::platform::KeyPress{32, 0}));
  EXPECT_EQ(r.entries[3].line, 8);
  const auto &pass = std::get<hb::Checkpoint>(r.entries[5].what);
  // Two digits make a row: the first 32 digits give rows[0] to rows[15], the next 16 give 00 to 07
  // for rows[16] to rows[23], and the closing ff lands in rows[24], the last of the 25.
  EXPECT_EQ(pass.rows[0], 0x00);
  EXPECT_EQ(pass.rows[1], 0x11);
  EXPECT_EQ(pass.rows[24], 0xff);
  // Comparing the whole text covers the entries not looked at one by one above. It also means the
  // text has to be spelled exactly as the writer spells it.
  EXPECT_EQ(writeReplay(r), text);
  // Lines from a system that ends them with CR LF read the same.
  std::string crlf;
  // Every line end gets its CR, those of the header too. The text written back must equal the one
  // with plain LF, so no CR may stay behind in a last field such as the program version or a key.
  for (const char ch : text)
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(writeReplay(*parseReplay(crlf).replay), text);
}

// A run that crashed ends in the signal that ended it, or in none when a
// library's exit() did.
TEST(ReplayFile, ACrashedRunsEndReadsBackAsWritten) {
  // Signal 0 stands for a crash with no signal. The writer must then leave out the words "signal
  // N" altogether, since "signal 0" is refused when read.
  const struct {
    std::string line;
    int signal;
  } ends[] = {{"361 end crashed signal 11\n", 11}, {"361 end crashed\n", 0}};
  for (const auto &end : ends) {
    const std::string text = kHeader + "15 key x\n" + end.line;
    const auto parsed = parseReplay(text);
    ASSERT_EQ(parsed.error, "") << end.line;
    const auto &got = std::get<hb::RunEnd>(parsed.replay->entries.back().what);
    EXPECT_EQ(got.kind, hb::RunEnd::Kind::crashed);
    EXPECT_EQ(got.signal, end.signal);
    EXPECT_EQ(writeReplay(*parsed.replay), text);
  }
}

// The largest input point reads; one more is refused, and the message
// names the limit the parser keeps to.
TEST(ReplayFile, InputPointsGoUpToTheLimitTheMessageNames) {
  const std::uint64_t max = hb::kReplayMaxPoint;
  const std::string at = std::to_string(max);
  // Points may stay equal from one entry to the next but may not go down, so once the key is at
  // the limit the end line has to be at the limit as well.
  EXPECT_EQ(parseReplay(kHeader + at + " key x\n" + at + " end normal\n").error,
            "");
  const std::string over = std::to_string(max + 1);
  const std::string error =
      parseReplay(kHeader + over + " key x\n" + over + " end normal\n").error;
  std::uint64_t power = 1;
  int exponent = 0;
  // Counts the power of ten in the limit: for a limit of 1000, power goes 1, 10, 100, 1000 and
  // exponent ends at 3. A limit that is no power of ten would be overshot, and the assertion after
  // the loop stops the test there, before a wrong exponent is compared with the message.
  for (; power < max; power *= 10)
    ++exponent;
  ASSERT_EQ(power, max) << "the limit is a power of ten";
  EXPECT_EQ(error, "line 5: an entry starts with its input point, a number up "
                   "to 10^" +
                       std::to_string(exponent));
}

// Read an entry at a time, a replay gives the entries parsing gives, each
// with its line, and its header.
TEST(ReplayFile, ACursorGivesTheEntriesInTurn) {
  const std::string text = kHeader +
                           "15 key x\n16 break\n20 pass 1 score 3 "
                           "screen 0123456789abcdef" +
                           kRows + "\n21 end crashed signal 11\n";
  const auto parsed = parseReplay(text);
  ASSERT_EQ(parsed.error, "");
  hb::ReplayCursor cursor(text);
  ASSERT_EQ(cursor.error(), "");
  EXPECT_EQ(cursor.header().pace, parsed.replay->pace);
  EXPECT_EQ(cursor.header().seed->seconds, parsed.replay->seed->seconds);
  for (const hb::ReplayEntry &want : parsed.replay->entries) {
    // Peeking leaves the cursor where it is; only advance() moves it on. The entry is therefore
    // compared in full before the cursor advances.
    const hb::ReplayEntry *got = cursor.peek();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->point, want.point);
    // The line number is no part of the written text, so replayLine below could not show a wrong
    // one. Comparing the text in turn covers the contents of every kind of entry without taking
    // each variant apart.
    EXPECT_EQ(got->line, want.line);
    EXPECT_EQ(replayLine(*got), replayLine(want));
    cursor.advance();
  }
  EXPECT_EQ(cursor.peek(), nullptr);
  // Advancing at the end must change nothing: the cursor stays there and goes on giving null.
  cursor.advance();
  EXPECT_EQ(cursor.peek(), nullptr);
}

// Format 3 names the challenge, or none; written and read back the same.
TEST(ReplayFile, AChallengeCodeReadsBackAsWritten) {
  // Zero is a code like any other and must not be taken for no code, which is why it is tried
  // beside the empty optional.
  for (const auto &code :
       {std::optional<std::uint32_t>{0x3fa2c1}, std::optional<std::uint32_t>{0},
        std::optional<std::uint32_t>{}}) {
    hb::Replay replay;
    replay.programVersion = "1.2.0";
    replay.pace = std::chrono::nanoseconds{10'000'000};
    replay.challenge = code;
    // A replay without an end line is refused, so even the smallest one needs this entry.
    replay.entries.push_back({9, hb::RunEnd{}, 0});
    const auto parsed = parseReplay(writeReplay(replay));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.replay->challenge, code);
    // The text and the cursor are both temporaries that live until the comparison is done, so
    // nothing from this header is held beyond it.
    EXPECT_EQ(hb::ReplayCursor(writeReplay(replay)).header().challenge, code);
  }
}

TEST(ReplayFile, ASeedThatWasNeverReadIsNone) {
  const auto parsed =
      parseReplay("hull-breaker replay 1\nprogram 1.2.0\npace 10000000ns\n"
                  "seed none\n3 key x\n9 end break\n");
  ASSERT_EQ(parsed.error, "");
  // "none" gives an empty seed, not a time made of zeros.
  EXPECT_FALSE(parsed.replay->seed);
}

// Each damaged file: the one error line, naming the line at fault.
TEST(ReplayFile, DamagedFilesEachGetOneErrorNamingTheirLine) {
  // Its point, 9, is lower than the 15 used in many cases, so after such an entry this line is at
  // fault too. The parser has to stop at the first fault for the expected line to be the one
  // named.
  const std::string end = "9 end normal\n";
  struct Case {
    // A hex escape in a literal swallows every hex digit after it, so some texts are split in two:
    // "\x7f" apart from "ELF", "\x9b" apart from "2J". Joining them would change the bytes. These
    // are also C strings on their way in, so a NUL byte would end a text early.
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: not a HULL BREAKER replay"},
      {"\x7f"
       "ELF\x02\x01",
       "line 1: not a HULL BREAKER replay"},
      {"hull-breaker replay 4\n", "line 1: replay format version 4; this "
                                  "program reads versions 1 to 3"},
      {"hull-breaker replay 0\n", "line 1: replay format version 0; this "
                                  "program reads versions 1 to 3"},
      {"hull-breaker replay one\n", "line 1: the format version is not"},
      {"hull-breaker replay 1", "line 1: the line is cut short"},
      {"hull-breaker replay 1\n", "line 2: the file stops before its program "
                                  "line"},
      {"hull-breaker replay 1\npace 1ns\n", "line 2: expected \"program"},
      {"hull-breaker replay 1\nprogram 1\npace 5000000ns\n",
       "line 3: the pace is out of range"},
      {"hull-breaker replay 1\nprogram 1\npace 110ms\n",
       "line 3: expected \"pace NANOSECONDSns\""},
      {"hull-breaker replay 1\nprogram 1\npace 10000000ns\nseed 24:00:00.00\n",
       "line 4: the seed time is not a time of day"},
      {"hull-breaker replay 1\nprogram 1\npace 10000000ns\nseed 9:30:17.00\n",
       "line 4: the seed time is not a time of day"},
      {"hull-breaker replay 3\nprogram 1\npace 10000000ns\nseed none\n",
       "line 5: the file stops before its challenge line"},
      {"hull-breaker replay 3\nprogram 1\npace 10000000ns\nseed none\n"
       "challenge 3fa2c\n" +
           end,
       "line 5: a challenge code is six hexadecimal digits"},
      {"hull-breaker replay 3\nprogram 1\npace 10000000ns\nseed none\n"
       "challenge 3fa2cg\n" +
           end,
       "line 5: a challenge code is six hexadecimal digits"},
      {"hull-breaker replay 3\nprogram 1\npace 10000000ns\nseed none\n"
       "1 key x\n" +
           end,
       "line 5: expected \"challenge CODE\""},
      // Before format 3 there is no challenge line to read.
      {kHeader + "challenge 3fa2c1\n" + end,
       "line 5: an entry starts with its input point"},
      {kHeader, "line 5: the file stops before its end line"},
      {kHeader + "15 key x\n", "line 6: the file stops before its end line"},
      {kHeader + "15 key x\n12 key y\n" + end,
       "line 6: input point 12 comes before the one of the line above (15)"},
      {kHeader + "15 key\n" + end, "line 5: \"key\" takes 1 value after it"},
      {kHeader + "15 key xy\n" + end, "line 5: a key is a character"},
      {kHeader + "15 key 256:0\n" + end, "line 5: a key is a character"},
      {kHeader + "-3 key x\n" + end, "line 5: an entry starts with its input "
                                     "point"},
      {kHeader + "007 key x\n" + end, "line 5: an entry starts with its "
                                      "input point"},
      {kHeader + "99999999999999999999 key x\n" + end,
       "line 5: an entry starts with its input point"},
      {kHeader + "15 jump\n" + end, "line 5: unknown entry \"jump\""},
      {kHeader + "15 signal 0\n" + end, "line 5: a signal number is 1 to 64"},
      {kHeader + "15 pass 26 score 0 screen 0123456789abcdef" + kRows + "\n" +
           end,
       "line 5: the pass is out of range (1 to 25)"},
      {kHeader + "15 pass 1 score 40000 screen 0123456789abcdef" + kRows +
           "\n" + end,
       "line 5: the score is out of range"},
      {kHeader + "15 pass 1 score 0 screen 0123456789ABCDEF" + kRows + "\n" +
           end,
       "line 5: a screen digest is 16 hexadecimal digits"},
      {kHeader + "15 pass 1 points 0 screen 0123456789abcdef" + kRows + "\n" +
           end,
       "line 5: expected \"score\" in field 4"},
      {kHeader + "15 over score 1 high 1 screen 0123" + kRows + "\n" + end,
       "line 5: a screen digest is 16 hexadecimal digits"},
      {kHeader + "15 pass 1 score 0 screen 0123456789abcdef rows\n" + end,
       "line 5: \"pass\" takes 7 values after it"},
      {kHeader + "15 pass 1 score 0 screen 0123456789abcdef rows 0011\n" + end,
       "line 5: the row digests are 50 hexadecimal digits"},
      {kHeader + "15 over score 1 high 1 screen 0123456789abcdef rows " +
           std::string(49, 'a') + "g\n" + end,
       "line 5: the row digests are 50 hexadecimal digits"},
      {kHeader + "15 over score 1 high 1 screen 0123456789abcdef lines " +
           std::string(50, 'a') + "\n" + end,
       "line 5: expected \"rows\" in field 9"},
      {kHeader + "15 end sideways\n", "line 5: unknown end \"sideways\""},
      {kHeader + "15 end\n", "line 5: the end line says how the run ended"},
      {kHeader + "15 end crashed 11\n", "line 5: \"end\" takes 3 values"},
      {kHeader + "15 end crashed by 11\n", "line 5: expected \"signal\""},
      {kHeader + "15 end crashed signal 99\n",
       "line 5: a signal number is 1 to 64"},
      {kHeader + end + "10 key x\n", "line 6: nothing may follow the end "
                                     "line"},
      {kHeader + "15 key x\n\n" + end, "line 6: an empty line"},
      {kHeader + "15 key \x01\n" + end, "line 5: a control character"},
      // Inside a field too: an escape code that would clear the terminal
      // and set its title when the error is shown.
      {kHeader + "1 k\x1b]0;owned\x07\x1b[2J\n" + end,
       "line 5: a control character"},
      {kHeader + "15 key x\x7f\n" + end, "line 5: a control character"},
      // What is quoted back shows bytes outside printable ASCII as \xNN.
      {kHeader +
           "15 \xc2\x9b"
           "2J\n" +
           end,
       "line 5: unknown entry \"\\xc2\\x9b2J\""},
      {kHeader + "15 end \xe2\x80\xae"
                 "back\n",
       "line 5: unknown end \"\\xe2\\x80\\xaeback\""},
      {kHeader + "9 end nor", "line 5: the line is cut short"},
  };
  for (const Case &c : cases) {
    const auto parsed = parseReplay(c.text);
    EXPECT_FALSE(parsed.replay) << c.text;
    EXPECT_TRUE(parsed.error.starts_with(c.error))
        << "file:\n"
        << c.text << "\nerror: " << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    // Read an entry at a time, the file is refused the same way at once.
    EXPECT_EQ(hb::ReplayCursor(c.text).error(), parsed.error);
  }
}

TEST(ReplayFile, TheDigestTellsScreensApartByCharacterAndByAttribute) {
  hb::platform::Cells a{};
  hb::platform::Cells b = a;
  // Cell 1999 is the last of the 80 by 25 screen and cell 0, changed below, the first, so a digest
  // that missed either end would fail here.
  b[1999].attribute = 8;
  hb::platform::Cells c = a;
  c[0].code = 33;
  EXPECT_NE(hb::screenDigest(a), hb::screenDigest(b));
  EXPECT_NE(hb::screenDigest(a), hb::screenDigest(c));
  // Padded with zeros to 16 lower-case digits, the only form the parser takes: shorter digests and
  // capitals are refused.
  EXPECT_EQ(hb::digestText(0x12ab), "00000000000012ab");
}

// A change on one row shows in that row's digest and in no other.
TEST(ReplayFile, TheRowDigestsSayWhichRowChanged) {
  hb::platform::Cells a{};
  const auto plain = hb::rowDigests(a);
  for (const int row : {1, 13, 25}) {
    SCOPED_TRACE(row);
    // The first and last columns are where a row's bounds would slip: one cell too far and the
    // change would count for the row beside it.
    for (const int column : {1, 80}) {
      hb::platform::Cells b = a;
      // Rows and columns count from 1 and cells from 0: row 13, column 80 is 12 * 80 + 79 = 1039.
      // A row's digest is a single byte, so different rows can share one; another value in place
      // of 219 could by chance leave the digest unchanged and fail the test.
      b[static_cast<std::size_t>((row - 1) * 80 + column - 1)].code = 219;
      EXPECT_EQ(hb::firstDifferingRow(plain, hb::rowDigests(b)), row);
      hb::platform::Cells c = a;
      c[static_cast<std::size_t>((row - 1) * 80 + column - 1)].attribute = 0x17;
      EXPECT_EQ(hb::firstDifferingRow(plain, hb::rowDigests(c)), row);
    }
  }
  // Rows count from 1, which leaves 0 free to mean that no row differs.
  EXPECT_EQ(hb::firstDifferingRow(plain, plain), 0);
}

// A file of the largest size a replay may be is read, whichever way the
// program reads it (whole, or an entry at a time); one byte more is not.
TEST(ReplayFile, AFileOfTheLargestSizeIsReadAndOneByteMoreIsNot) {
  hb::testing::TempDir d("replay-file");
  for (const std::size_t over : {0, 1}) {
    SCOPED_TRACE(over);
    const std::string path = d.path + "/large.replay";
    const std::string text =
        hb::testing::sizedReplay(hb::kReplayMaxBytes + over);
    // The limit is tested to the byte, so a text of any other size would make both rounds
    // meaningless.
    ASSERT_EQ(text.size(), hb::kReplayMaxBytes + over);
    // Binary mode keeps each newline one byte, so the file is as long as the text. The stream is a
    // temporary, closed at the end of this statement, so all is written before the file is read;
    // the second round overwrites the first.
    std::ofstream(path, std::ios::binary) << text;
    // Each reader gets its own error string, so a message from one cannot hide that the other gave
    // none.
    std::string whole, inTurn;
    const auto replay = hb::readReplayFile(path, whole);
    const auto opened = hb::openReplayText(path, inTurn);
    if (over == 0) {
      EXPECT_TRUE(replay) << whole;
      EXPECT_TRUE(opened) << inTurn;
    } else {
      EXPECT_FALSE(replay);
      EXPECT_FALSE(opened);
      for (const std::string &error : {whole, inTurn})
        EXPECT_NE(error.find("larger than any replay"), std::string::npos)
            << error;
    }
  }
}

} // namespace

namespace {

// The day's code as the README gives its rule, worked out apart from the
// program's own: FNV-1a over the date's characters, the top byte folded on.
std::uint32_t dayCodeByTheReadmesRule(const std::string &date) {
  // The sum is done in 64 bits: a value below 2^32 times a prime below 2^25 stays below 2^57, and
  // the remainder by 2^32 then gives what 32-bit arithmetic would by wrapping.
  std::uint64_t hash = 2166136261u;
  for (const unsigned char ch : date)
    hash = ((hash ^ ch) * 16777619u) % (std::uint64_t{1} << 32);
  // Folds 32 bits into 24: 0xab123456 has top byte 0xab and rest 0x123456, and 0x56 ^ 0xab is
  // 0xfd, giving 0x1234fd. The result always fits six hexadecimal digits.
  return static_cast<std::uint32_t>((hash >> 24) ^ (hash % (1u << 24)));
}

} // namespace

// Every day has its code, the same for everyone, by the public rule; the
// date is the UTC one.
TEST(ChallengeCode, TheDaysCodeFollowsThePublicRuleForTheUtcDate) {
  using namespace std::chrono;
  // The first two moments are one second apart across midnight UTC. A date taken in a zone ahead
  // of UTC would get the first wrong, in one behind it the second. The others check the zeros in
  // month and day, and a leap day.
  const struct {
    sys_seconds moment;
    std::string date;
  } days[] = {
      {sys_days{2027y / January / 4} + 23h + 59min + 59s, "2027-01-04"},
      {sys_days{2027y / January / 5}, "2027-01-05"},
      {sys_days{2000y / February / 29} + 12h, "2000-02-29"},
  };
  std::set<std::uint32_t> codes;
  for (const auto &day : days) {
    EXPECT_EQ(hb::utcDate(day.moment), day.date);
    const std::uint32_t code = hb::publicDayCode(day.date);
    EXPECT_EQ(code, dayCodeByTheReadmesRule(day.date)) << day.date;
    EXPECT_LT(code, 1u << 24);
    codes.insert(code);
  }
  // A set drops duplicates, so its size matches only if the three days have three different codes.
  EXPECT_EQ(codes.size(), std::size(days));
  // Leading zeros are kept, since a code of fewer than six digits is refused when read.
  EXPECT_EQ(hb::challengeCodeText(0x00a2c1), "00a2c1");
  EXPECT_EQ(hb::parseChallengeCode(hb::challengeCodeText(0xabcdef)), 0xabcdef);
}
