// Reading the PC font from a console font file: PSF version 1 (the Linux
// console's format), usually gzip-compressed. Used at build time by
// make_pc_font, which writes the table pc_font.hpp declares.
#pragma once

#include "pc/text_mode/pc_font.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hb::pc {

// A font file that cannot be read or does not hold what the PC font needs.
struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a file, uncompressed when it is gzip-compressed (zlib reads
// a file that is not as it is).
std::string readMaybeGzipped(const std::string &path);

// For each code page 437 code, the glyph that a PSF1 font's Unicode table
// gives to the character the project's code-page table says the code shows
// (the first such glyph, when several claim it). The font's glyphs must be
// 8 x 16 and it must have a Unicode table: the order of its glyphs is its
// own, so only the table tells which glyph shows what.
std::array<Glyph, 256> codePageGlyphs(std::string_view psf);

} // namespace hb::pc
