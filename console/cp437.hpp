// Code page 437, the PC's character set: every screen cell holds one of its
// bytes. The program's texts are written in source as the characters they
// show and turned into these bytes once, at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hb::cp437 {

// The character a code shows as. Code 0 shows as a blank.
char32_t toUnicode(std::uint8_t code);

// The code page 437 bytes of a UTF-8 text. Every character must be one the
// code page has; anything else is a programming error (std::invalid_argument).
std::string fromUtf8(std::string_view utf8);

} // namespace hb::cp437
