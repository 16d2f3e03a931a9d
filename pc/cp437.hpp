// Code page 437, the PC's character set: every screen cell holds one of its
// bytes. The program's texts are written in source as the characters they
// show and turned into these bytes once, at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hb::cp437 {

// The character a code shows as. Code 0 shows as a blank.
char32_t toUnicode(std::uint8_t code);

// The code a character shows as: among the text codes 32 to 255 first, then
// among the glyphs of the control codes 1 to 31; none when the code page
// has no such character.
std::optional<std::uint8_t> codeOf(char32_t ch);

// The code page 437 bytes of a UTF-8 text. Every character must be one the
// code page has; anything else is a programming error (std::invalid_argument).
std::string fromUtf8(std::string_view utf8);

// The UTF-8 text that code page 437 bytes show as, for a message.
std::string toUtf8(std::string_view codes);

// The characters of a UTF-8 text (typed text, as a window system reports
// it). A truncated sequence is std::invalid_argument.
std::u32string decodeUtf8(std::string_view utf8);

} // namespace hb::cp437

namespace hb {

// A text of the program, written in source as the characters it shows, as
// code page 437 bytes: pcText("═╧═≈≈").
inline std::string pcText(std::string_view utf8) {
  return cp437::fromUtf8(utf8);
}

} // namespace hb
