// The fixed glyph strings and animation tables, built once at start-up and
// never changed. Every string holds code page 437 bytes.
#pragma once

#include <array>
#include <string>

namespace hb {

// A submarine is this many cells wide: its glyph, its blank and every test of
// what it covers.
inline constexpr int kSubWidth = 6;

struct SpriteSet {
  std::string blankGlyph;  // " "
  std::string shipGlyph;   // the destroyer
  std::string shipBlank;   // erases the destroyer
  std::string chargeGlyph; // a falling charge
  std::string bubbleGlyph; // a charge holding still
  std::string subGlyph;    // a submarine, conning tower in the fourth cell
  std::string subBlank;    // erases a submarine
  int hullCode = 0;        // the hull character of subGlyph
  int towerCode = 0;       // the conning-tower character of subGlyph
};

// 12 frames of 5 lines of 5 characters: the blast (0-7) and the bonus sign
// (8-11). Indexed by frame, then line.
using ExplosionTable = std::array<std::array<std::string, 5>, 12>;

// 5 frames of 5 lines of 1 character: a conning tower blown off and falling.
using DebrisTable = std::array<std::array<std::string, 5>, 5>;

SpriteSet buildSpriteSet();
ExplosionTable buildExplosionTable();
DebrisTable buildDebrisTable();

} // namespace hb
