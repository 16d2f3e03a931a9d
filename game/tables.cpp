#include "game/tables.hpp"

#include "console/cp437.hpp"

namespace hb {

SpriteSet buildSpriteSet() {
  const std::string sub = pc("───╨──");
  return SpriteSet{
      .blankGlyph = std::string(" "),
      .shipGlyph = pc("═╧═≈≈"),
      .shipBlank = std::string(5, ' '),
      .chargeGlyph = pc("°"),
      .bubbleGlyph = pc("∞"),
      .subGlyph = sub,
      .subBlank = std::string(kSubWidth, ' '),
      .hullCode = static_cast<unsigned char>(pc("─")[0]),
      .towerCode = static_cast<unsigned char>(pc("╨")[0]),
  };
}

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
  ExplosionTable table;
  for (int f = 0; f < 12; ++f)
    for (int i = 0; i < 5; ++i)
      table[f][i] = pc(frames[f][i]);
  return table;
}

DebrisTable buildDebrisTable() {
  static const char *const frames[5][5] = {
      {" ", " ", " ", " ", "╨"}, {" ", " ", " ", "╡", "·"},
      {" ", " ", "╥", "·", "∙"}, {" ", "╞", "·", "∙", " "},
      {"╨", "·", "∙", " ", " "},
  };
  DebrisTable table;
  for (int f = 0; f < 5; ++f)
    for (int i = 0; i < 5; ++i)
      table[f][i] = pc(frames[f][i]);
  return table;
}

} // namespace hb
