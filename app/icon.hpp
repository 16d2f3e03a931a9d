// The program's icon: the game's own destroyer, bright white on blue, drawn
// by the PC font. The window sets it; make_icon writes it for the desktop.
#pragma once

#include "game/tables.hpp"

#include <cstdint>
#include <string>

namespace hb {

inline std::string iconGlyphs() { return buildSpriteSet().shipGlyph; }
inline constexpr std::uint8_t kIconAttribute = 0x1F;

} // namespace hb
