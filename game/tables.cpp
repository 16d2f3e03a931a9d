/*
 * Builds the fixed glyphs and animation frames that the play field and the hit effect write,
 * turning the literals into code page 437 so that one byte fills one screen cell.
 */
#include "game/tables.hpp"

#include "pc/cp437.hpp"

namespace hb {

namespace {
// Every line of every frame as code page 437 bytes.
template <std::size_t Frames, std::size_t Lines>
std::array<std::array<std::string, Lines>, Frames>
toCodePage(const char *const (&frames)[Frames][Lines]) {
  std::array<std::array<std::string, Lines>, Frames> table;
  for (std::size_t f = 0; f < Frames; ++f)
    for (std::size_t i = 0; i < Lines; ++i)
      table[f][i] = pcText(frames[f][i]);
  return table;
}
} // namespace

SpriteSet buildSpriteSet() {
  const std::string sub = pcText("───╨──");
  // The two codes pass through unsigned char because stepCharges compares them with the int from
  // charAt: ─ is byte 196, which a signed char would make -60.
  return SpriteSet{
      .blankGlyph = std::string(" "),
      .shipGlyph = pcText("═╧═≈≈"),
      .shipBlank = std::string(5, ' '),
      .chargeGlyph = pcText("°"),
      .bubbleGlyph = pcText("∞"),
      .subGlyph = sub,
      .subBlank = std::string(kSubWidth, ' '),
      .hullCode = static_cast<unsigned char>(pcText("─")[0]),
      .towerCode = static_cast<unsigned char>(pcText("╨")[0]),
  };
}

// showHitEffect plays frames 0 to 7 as the blast, blank frame 7 wiping it, and 8 to 11 as the
// bonus sign.
ExplosionTable buildExplosionTable() {
  // clang-format off
  static const char *const frames[12][5] = {
      {"     ", "     ", "     ", "     ", "░▒  ░"},
      {"     ", "     ", "     ", " ░▒░ ", "BOOM!"},
      {"  ░  ", " ░■░ ", " ▓░▓▒", "▒■▒▓▒", "▓░ ░▓"},
      {" ░■░ ", "▒█▓█▒", "░▒▓▒░", "boom!", "■   ■"},
      {"░  ▄ ", " ▓█ ░", "▐░ █▒", "BOOM!", " ▀  ▄"},
      {"  ■  ", " ■ ▓ ", "░░  ░", "B00M!", "░    "},
      {"  ■  ", " ░ ■ ", " ■   ", "▒ooM■", "   ■ "},
      {"     ", "     ", "     ", "     ", "     "},
      {"  B  ", " ∙O°·", "° N· ", " ∙U o", "--S--"},
      {" °B∙ ", " ∙Oo ", " °N∙°", "o U° ", "∙-S-∙"},
      {"  B∙ ", "° O ∙", "· N o", ".·U∙ ", " -S-°"},
      {" ·B  ", " °O· ", "· N° ", " °U· ", " .S∙ "},
  };
  // clang-format on
  return toCodePage(frames);
}

DebrisTable buildDebrisTable() {
  static const char *const frames[5][5] = {
      {" ", " ", " ", " ", "╨"}, {" ", " ", " ", "╡", "·"},
      {" ", " ", "╥", "·", "∙"}, {" ", "╞", "·", "∙", " "},
      {"╨", "·", "∙", " ", " "},
  };
  return toCodePage(frames);
}

} // namespace hb
