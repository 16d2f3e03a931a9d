// The key decoder: what terminals send, byte for byte, and the PC key codes
// the program must see for it.
#include "platform/terminal/key_decoder.hpp"
#include "tests/support/test_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using hb::platform::InputEvent;
using hb::platform::KeyDecoder;
using hb::platform::Time;
using namespace std::chrono_literals;

// Events as text: "c97" a character code, "s80" code 0 and a scan code,
// "break", "suspend", "pause".
std::string describe(const std::vector<InputEvent> &events) {
  // Stays empty when there are no events, which is what the tables mean by "": the bytes were
  // taken and nothing came out.
  std::string text;
  for (const InputEvent &e : events) {
    if (!text.empty())
      text += ' ';
    switch (e.kind) {
    case InputEvent::Kind::key:
      // Code 0 marks a key without a character, so its scan code is shown instead: the up arrow
      // gives "s72". A key with a character shows its code alone, so its scan code goes unchecked
      // here.
      text += e.key.code != 0 ? "c" + std::to_string(e.key.code)
                              : "s" + std::to_string(e.key.scan);
      break;
    case InputEvent::Kind::breakKey:
      text += "break";
      break;
    case InputEvent::Kind::suspend:
      text += "suspend";
      break;
    case InputEvent::Kind::pauseKey:
      text += "pause";
      break;
    default:
      // An event kind no case expects still leaves a word, so the comparison fails instead of
      // passing over it.
      text += "other";
      break;
    }
  }
  return text;
}

// Appends to `out` without clearing it, so a test that feeds several times sees all events since
// its start.
void feed(KeyDecoder &decoder, std::string_view bytes, Time at,
          std::vector<InputEvent> &out) {
  // The length goes along with the pointer, so a zero byte is fed like any other and does not end
  // the input.
  decoder.feed(reinterpret_cast<const std::uint8_t *>(bytes.data()),
               bytes.size(), at, out);
}

// All of `bytes` in one read, then long enough for anything pending to be
// settled.
std::string decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  feed(decoder, bytes, Time{1s}, out);
  // One second after the read is far past the escape wait, so a lone ESC or a cut sequence must be
  // settled by this one call.
  decoder.expire(Time{2s}, out);
  EXPECT_FALSE(decoder.deadline()) << "still pending after the wait";
  return describe(out);
}

struct Case {
  // Serves both as the test's name, through CaseName, and as the message when the case fails.
  const char *what;
  // A plain literal is measured up to its first zero byte. The Ctrl-Space row therefore needs the
  // sv suffix: without it the view would be empty, and its expected "" would match with nothing
  // tested.
  std::string_view bytes;
  // What describe() must give, in order of arrival; "" if the bytes must yield no event.
  const char *events;
};

class DecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderTable, GivesThePcKeys) {
  const Case &c = GetParam();
  EXPECT_EQ(decode(c.bytes), c.events) << c.what;
}

using namespace std::string_view_literals;

// clang-format off
const Case kOrdinaryKeys[] = {
    {"letter", "a", "c97"},
    {"capital", "N", "c78"},
    {"return", "\r", "c13"},
    {"line feed is Enter too", "\n", "c13"},
    {"return with line feed is one Enter", "\r\n", "c13"},
    {"two line feeds are two Enters", "\n\n", "c13 c13"},
    {"tab", "\t", "c9"},
    {"backspace as DEL", "\x7f", "c8"},
    {"backspace as BS", "\b", "c8"},
    {"other control keys keep their code", "\x01\x1c", "c1 c28"},
    {"a lone escape, once the wait is over", "\x1b", "c27"},
    {"two escapes", "\x1b\x1b", "c27 c27"},
    {"Ctrl-C is the break key", "\x03", "break"},
    {"Ctrl-Z asks to suspend", "\x1a", "suspend"},
    {"Ctrl-S is the Pause key", "\x13", "pause"},
    {"the Pause key by its code, also with modifiers",
     "\x1b[57362u\x1b[57362;5u", "pause pause"},
    {"other keys by their code are not the PC's", "\x1b[57363u\x1b[97u", ""},
    {"Ctrl-Space has no PC character", "\0"sv, ""},
    {"Alt with [ once the wait is over", "\x1b[", "c91"},
    {"Alt with a key that is no letter or digit is the key", "\x1b=\x1b\xc3\xa9", "c61 c130"},
};

// Some prefixes are keys themselves: ESC O followed by B is the down arrow, but ESC O with nothing
// after it is Alt with O, which only the wait can tell. Literals are split after \x1b where a hex
// digit follows, since "\x1ba" would be read as one longer escape. The keypad's Enter, operators
// and Tab do have characters, hence their "c" results.
const Case kKeysWithoutCharacter[] = {
    {"up", "\x1b[A", "s72"},
    {"down", "\x1b[B", "s80"},
    {"down, application cursor mode", "\x1bOB", "s80"},
    {"down, keypad 2", "\x1bOr", "s80"},
    {"down with Ctrl", "\x1b[1;5B", "s80"},
    {"down with Shift, rxvt", "\x1b[b", "s80"},
    {"down with Ctrl, rxvt", "\x1bOb", "s80"},
    {"right", "\x1b[C", "s77"},
    {"left", "\x1b[D", "s75"},
    {"home", "\x1b[H", "s71"},
    {"home, application mode", "\x1bOH", "s71"},
    {"home, vt220", "\x1b[1~", "s71"},
    {"home, rxvt", "\x1b[7~", "s71"},
    {"end", "\x1b[F", "s79"},
    {"end, vt220", "\x1b[4~", "s79"},
    {"end, rxvt", "\x1b[8~", "s79"},
    {"page up", "\x1b[5~", "s73"},
    {"page down", "\x1b[6~", "s81"},
    {"insert", "\x1b[2~", "s82"},
    {"delete", "\x1b[3~", "s83"},
    {"delete with Ctrl", "\x1b[3;5~", "s83"},
    {"delete with Shift, rxvt", "\x1b[3$", "s83"},
    {"keypad 0 to 9 and the point", "\x1bOp\x1bOq\x1bOs\x1bOt\x1bOv\x1bOw\x1bOx\x1bOy\x1bOn",
     "s82 s79 s81 s75 s77 s71 s72 s73 s83"},
    {"keypad Enter and operators", "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo", "c13 c42 c43 c45 c47"},
    {"keypad comma, equals and tab", "\x1bOl\x1bOX\x1bOI", "c44 c61 c9"},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "s59 s60 s61 s62"},
    {"F1 to F5, vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "s59 s60 s61 s62 s63"},
    {"F6 to F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "s64 s65 s66 s67 s68"},
    {"F11 and F12", "\x1b[23~\x1b[24~", "s133 s134"},
    {"F1 to F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "s59 s60 s61 s62 s63"},
    {"F1 with Shift", "\x1b[1;2P", "s59"},
    {"Shift-Tab", "\x1b[Z", "c9"},
    {"Alt with n, y and a: code 0 and the letter's scan code", "\x1bn\x1by\x1b" "a", "s49 s21 s30"},
    {"Alt with a capital is Alt with the letter", "\x1bN\x1bY", "s49 s21"},
    {"Alt with 1 and 0", "\x1b" "1\x1b" "0", "s120 s129"},
    {"Alt with O and P, once the wait is over", "\x1bO", "s24"},
    {"Alt with P once the wait is over", "\x1bP", "s25"},
    {"Alt with ] once the wait is over", "\x1b]", "c93"},
};

// Characters arrive as UTF-8 and leave as code page 437 codes: C3 A9 is 3 * 64 + 41 = 233, U+00E9,
// which that page has at 130. E0 83 A9 works out to the same 233 in a longer form than allowed and
// must give nothing. The smiling face has place 1 in the page, but as a key that would be the same
// as Ctrl-A.
const Case kUnicode[] = {
    {"e acute", "\xc3\xa9", "c130"},
    {"degree sign", "\xc2\xb0", "c248"},
    {"light shade", "\xe2\x96\x91", "c176"},
    {"pound sign", "\xc2\xa3", "c156"},
    {"not in the code page", "\xe2\x82\xac", ""},
    {"emoji", "\xf0\x9f\x98\x80", ""},
    {"control glyphs are not keys", "\xe2\x98\xba", ""},
    {"broken character, then a letter", "\xc3" "a", "c97"},
    {"stray continuation byte", "\xa9" "b", "c98"},
    {"overlong slash", "\xc0\xaf", ""},
    {"overlong e acute", "\xe0\x83\xa9", ""},
    {"surrogate", "\xed\xa0\x80", ""},
    {"never a UTF-8 byte", "\xff\xfe", ""},
};

// A sequence that is no key must be swallowed whole; a byte let through would show up as a stray
// "c" code. Rows with a key after the sequence also check that decoding resumes at the right byte:
// an X10 mouse report takes exactly three bytes after its M, whatever they are, and the "n" after
// them is typing.
const Case kDropped[] = {
    {"paste markers around typed text", "\x1b[200~y\x1b[201~", "c121"},
    {"SGR mouse report", "\x1b[<0;10;5M", ""},
    {"X10 mouse report", "\x1b[M !!", ""},
    {"X10 mouse report then a key", "\x1b[M\xff\xff\xff" "n", "c110"},
    {"focus in and out", "\x1b[I\x1b[O", ""},
    {"device attributes answer", "\x1b[?1;2c", ""},
    {"unknown tilde key", "\x1b[99~", ""},
    {"kitty key report", "\x1b[97;5u", ""},
    {"keypad 5", "\x1bOu\x1bOE", ""},
    {"cursor position report", "\x1b[24;80R", ""},
    {"intermediate byte", "\x1b[1 q", ""},
    {"too many parameters", "\x1b[1;2;3;4;5;6B", ""},
    {"huge parameter", "\x1b[99999999999999999999~", ""},
    {"sequence cut by Ctrl-C", "\x1b[1;\x03", "break"},
    {"sequence cut by a new one", "\x1b[1\x1b[B", "s80"},
    {"unfinished sequence", "\x1b[12", ""},
    {"unfinished sequence then a key", "\x1b[1;5\rz", "c13 c122"},
    {"OSC ended by BEL", "\x1b]n\x07", ""},
    {"OSC colour answer ended by ESC backslash", "\x1b]11;rgb:0000/0000/aaaa\x1b\\", ""},
    {"OSC then a key", "\x1b]0;y\x07n", "c110"},
    {"DCS answer", "\x1bP1$r0m\x1b\\", ""},
    {"APC answer", "\x1b_Gi=1;OK\x1b\\", ""},
    {"string cut by a new sequence", "\x1b]2;title\x1b[B", "s80"},
    {"unfinished string", "\x1b]52;c;eQ==", ""},
};
// clang-format on

using CaseName = hb::testing::NameFrom<&Case::what>;
// GoogleTest needs distinct names within a suite, and CaseName drops spaces and punctuation
// ("home, vt220" becomes "HomeVt220"), so two rows of one table must differ in more than those.
INSTANTIATE_TEST_SUITE_P(Ordinary, DecoderTable,
                         ::testing::ValuesIn(kOrdinaryKeys), CaseName{});
INSTANTIATE_TEST_SUITE_P(WithoutCharacter, DecoderTable,
                         ::testing::ValuesIn(kKeysWithoutCharacter),
                         CaseName{});
INSTANTIATE_TEST_SUITE_P(Unicode, DecoderTable, ::testing::ValuesIn(kUnicode),
                         CaseName{});
INSTANTIATE_TEST_SUITE_P(Dropped, DecoderTable, ::testing::ValuesIn(kDropped),
                         CaseName{});

TEST(KeyDecoder, EveryPressArrivesInOrderWhenManyComeInOneRead) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    // Seven bytes and three keys a round: the down arrow, q and the keypad's 2. The 200 rounds
    // make one read of 1400 bytes that must give 600 events.
    bytes += "\x1b[Bq\x1bOr";
    expected += std::string(expected.empty() ? "" : " ") + "s80 c113 s80";
  }
  EXPECT_EQ(decode(bytes), expected);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  feed(decoder, "\x1b", Time{0ms}, out);
  decoder.expire(Time{10ms}, out);
  feed(decoder, "[", Time{12ms}, out);
  // Already 30 ms after the ESC, so the wait must start afresh with each byte; counted from the
  // ESC, the "[" would be settled as Alt with [ and the B would become a letter.
  decoder.expire(Time{30ms}, out); // 18 ms after the last byte: still waits
  feed(decoder, "B", Time{31ms}, out);
  EXPECT_EQ(describe(out), "s80");
}

TEST(KeyDecoder, LoneEscapeIsSettledAfterTheWaitAndNotBefore) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  feed(decoder, "\x1b", Time{100ms}, out);
  // Asserted, not expected, because the next line dereferences it.
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(*decoder.deadline(), Time{100ms} + KeyDecoder::kEscapeWait);
  // One millisecond short of the deadline nothing may come out; at 125 ms, the deadline itself,
  // the escape must. Together the two calls fix the wait at 25 ms.
  decoder.expire(Time{124ms}, out);
  EXPECT_EQ(describe(out), "");
  decoder.expire(Time{125ms}, out);
  EXPECT_EQ(describe(out), "c27");
  EXPECT_FALSE(decoder.deadline());
  // The next key after it is itself, not Alt with it.
  feed(decoder, "x", Time{200ms}, out);
  EXPECT_EQ(describe(out), "c27 c120");
}

TEST(KeyDecoder, StatusReportsGoToThePacerAndAreNoKeys) {
  hb::pc::FramePacer pacer;
  // Three requests against two valid answers leave one owed; were the malfunction report counted
  // too, none would be left.
  for (int i = 0; i < 3; ++i)
    pacer.requestSent(Time{0ms});
  KeyDecoder decoder(pacer);
  std::vector<InputEvent> out;
  // Two "terminal OK" answers; ESC [ 3 n ("malfunction") is none.
  feed(decoder, "\x1b[0na\x1b[0n\x1b[3n", Time{0ms}, out);
  // The "a" typed between two answers must survive them both.
  EXPECT_EQ(describe(out), "c97");
  EXPECT_EQ(pacer.owedAnswers(), 1);
}

TEST(KeyDecoder, LineFeedLongAfterReturnIsAnEnterOfItsOwn) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  feed(decoder, "\r", Time{0ms}, out);
  // The same two bytes in one read are a single Enter. No expire() comes between these reads, so
  // the times given to feed() must be what tells them apart.
  feed(decoder, "\n", Time{500ms}, out);
  EXPECT_EQ(describe(out), "c13 c13");
}

} // namespace
