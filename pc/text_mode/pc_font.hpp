// The 8 x 16 glyphs of the PC's text mode, one for every code page 437 code.
// The table is generated at build time from the PC's own glyphs, a console
// font of Debian's console-data (make_pc_font.cpp); see docs/font.md for its
// source and licence.
#pragma once

#include <array>
#include <cstdint>

namespace hb::pc {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Sixteen rows, top first; in each row bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

extern const std::array<Glyph, 256> kPcFont;

} // namespace hb::pc
