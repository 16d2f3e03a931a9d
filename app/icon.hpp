// The program's icon: the game's own destroyer, bright white on blue, drawn
// by the PC font. The window sets it; make_icon writes it for the desktop.
#pragma once

#include "game/tables.hpp"
#include "pc/text_mode/text_renderer.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace hb {

inline std::string iconGlyphs() { return buildSpriteSet().shipGlyph; }
inline constexpr std::uint8_t kIconAttribute = 0x1F;

// The glyphs an icon of so many pixels a side shows, each drawn whole: the
// whole destroyer where it fits, else its bridge (the second glyph) and as
// much of the ship around it as fits, the bow before the wake.
inline std::string iconGlyphs(int side) {
  const std::string ship = iconGlyphs();
  constexpr int kBridge = 1;
  const int size = static_cast<int>(ship.size());
  const int fit = std::clamp(side / pc::kCellWidth, 1, size);
  const int first = std::clamp(kBridge - fit / 2, 0, size - fit);
  return ship.substr(static_cast<std::size_t>(first),
                     static_cast<std::size_t>(fit));
}

} // namespace hb
