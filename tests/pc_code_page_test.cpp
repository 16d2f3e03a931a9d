// The code page read both ways: codes from the characters they show, and
// text to UTF-8 and back.
#include "pc/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace hb {
namespace {

// Every code but 0 (a blank, as 32 is) is found again from the character
// it shows; a character the code page lacks has no code.
TEST(CodePage, EveryCodeIsFoundFromItsCharacter) {
  for (int code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(cp437::codeOf(cp437::toUnicode(byte)), byte) << code;
  }
  EXPECT_EQ(cp437::codeOf(cp437::toUnicode(0)), std::uint8_t{32});
  EXPECT_FALSE(cp437::codeOf(U'\u20AC')); // the euro sign
  EXPECT_EQ(pcText("A\u2550\u00B0"), std::string("A\xCD\xF8"));
}

// The UTF-8 a text of code page bytes shows as reads back as those bytes,
// for the text codes of every length of sequence.
TEST(CodePage, TextCodesGoToUtf8AndBack) {
  std::string codes;
  for (int code = 32; code < 256; ++code)
    codes += static_cast<char>(code);
  EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(codes)), codes);
  EXPECT_EQ(cp437::toUtf8("A\xCD\xF8"), "A\u2550\u00B0");
}

} // namespace
} // namespace hb
