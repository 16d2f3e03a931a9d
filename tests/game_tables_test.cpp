// The glyph strings and animation tables as start-up builds them, checked
// byte for byte against their code page 437 codes.
#include "game/start_up.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hb {
namespace {

using Bytes = std::vector<int>;

// The cast keeps codes above 0x7F positive. Where char is signed, 0xCD would otherwise arrive as
// -51 and never equal the expected code.
Bytes bytesOf(const std::string &s) {
  Bytes b;
  for (const char ch : s)
    b.push_back(static_cast<unsigned char>(ch));
  return b;
}

// Members are built in the order they are declared, so h must stay ahead of p, which is
// constructed from h.console. The tables can be read once the constructor has run startUp.
struct Built {
  testing::HeadlessConsole h;
  GameContext p{h.console};
  Built() { startUp(p); }
};

TEST(Tables, SpriteSetCodes) {
  Built b;
  const SpriteSet &s = b.p.sprites;
  EXPECT_EQ(bytesOf(s.blankGlyph), Bytes({0x20}));
  EXPECT_EQ(bytesOf(s.shipGlyph), Bytes({0xCD, 0xCF, 0xCD, 0xF7, 0xF7}));
  // Parentheses with a count give five spaces, as many cells as the ship glyph has, so the blank
  // covers all of it. Braces would make a list of two numbers.
  EXPECT_EQ(bytesOf(s.shipBlank), Bytes(5, 0x20));
  EXPECT_EQ(bytesOf(s.chargeGlyph), Bytes({0xF8}));
  EXPECT_EQ(bytesOf(s.bubbleGlyph), Bytes({0xEC}));
  EXPECT_EQ(bytesOf(s.subGlyph), Bytes({0xC4, 0xC4, 0xC4, 0xD0, 0xC4, 0xC4}));
  EXPECT_EQ(bytesOf(s.subBlank), Bytes(6, 0x20));
  // These are the same codes as in subGlyph: 196 is 0xC4, its five hull cells, and 208 is 0xD0,
  // the one tower cell.
  EXPECT_EQ(s.hullCode, 196);
  EXPECT_EQ(s.towerCode, 208);
  EXPECT_EQ(b.p.state.subMaxCol, 73);
}

// Frames as rows of codes: ' ' blank, letters and digits as ASCII, and the
// block and mark characters by code.
constexpr int L = 0xB0, M = 0xB1, D = 0xB2, F = 0xDB, Lo = 0xDC, R = 0xDE,
              Up = 0xDF, Sq = 0xFE, Dg = 0xF8, Bu = 0xF9, Dt = 0xFA;
constexpr int _ = 0x20;

TEST(Tables, ExplosionTableCodes) {
  // Indexed by frame, line and cell. Frames 0 to 6 are the burst, frame 7 is blank but still holds
  // five spaces a line, and frames 8 to 11 carry the bonus sign.
  const int frames[12][5][5] = {
      {{_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _},
       {L, M, _, _, L}},
      {{_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _},
       {_, L, M, L, _},
       {'B', 'O', 'O', 'M', '!'}},
      {{_, _, L, _, _},
       {_, L, Sq, L, _},
       {_, D, L, D, M},
       {M, Sq, M, D, M},
       {D, L, _, L, D}},
      {{_, L, Sq, L, _},
       {M, F, D, F, M},
       {L, M, D, M, L},
       {'b', 'o', 'o', 'm', '!'},
       {Sq, _, _, _, Sq}},
      {{L, _, _, Lo, _},
       {_, D, F, _, L},
       {R, L, _, F, M},
       {'B', 'O', 'O', 'M', '!'},
       {_, Up, _, _, Lo}},
      {{_, _, Sq, _, _},
       {_, Sq, _, D, _},
       {L, L, _, _, L},
       {'B', 0x30, 0x30, 'M', '!'},
       {L, _, _, _, _}},
      {{_, _, Sq, _, _},
       {_, L, _, Sq, _},
       {_, Sq, _, _, _},
       {M, 'o', 'o', 'M', Sq},
       {_, _, _, Sq, _}},
      {{_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _},
       {_, _, _, _, _}},
      {{_, _, 'B', _, _},
       {_, Bu, 'O', Dg, Dt},
       {Dg, _, 'N', Dt, _},
       {_, Bu, 'U', _, 'o'},
       {'-', '-', 'S', '-', '-'}},
      {{_, Dg, 'B', Bu, _},
       {_, Bu, 'O', 'o', _},
       {_, Dg, 'N', Bu, Dg},
       {'o', _, 'U', Dg, _},
       {Bu, '-', 'S', '-', Bu}},
      {{_, _, 'B', Bu, _},
       {Dg, _, 'O', _, Bu},
       {Dt, _, 'N', _, 'o'},
       {'.', Dt, 'U', Bu, _},
       {_, '-', 'S', '-', Dg}},
      {{_, Dt, 'B', _, _},
       {_, Dg, 'O', Dt, _},
       {Dt, _, 'N', Dg, _},
       {_, Dg, 'U', Dt, _},
       {_, '.', 'S', Bu, _}},
  };
  Built b;
  // Whole lines are compared, so a line that is too short or too long fails as well as one with a
  // wrong code.
  for (int f = 0; f < 12; ++f)
    for (int line = 0; line < 5; ++line)
      EXPECT_EQ(bytesOf(b.p.explosion[f][line]),
                Bytes(frames[f][line], frames[f][line] + 5))
          << "frame " << f << " line " << line;
}

TEST(Tables, BonusSignLettersStandThirdInFramesEightToEleven) {
  Built b;
  for (int f = 8; f < 12; ++f)
    for (int line = 0; line < 5; ++line)
      EXPECT_EQ(b.p.explosion[f][line].at(2), "BONUS"[line])
          << "frame " << f << " line " << line;
}

TEST(Tables, DebrisTableCodes) {
  const int tower = 0xD0, left = 0xB5, down = 0xD2, right = 0xC6;
  const int frames[5][5] = {
      {_, _, _, _, tower},   {_, _, _, left, Dt},   {_, _, down, Dt, Bu},
      {_, right, Dt, Bu, _}, {tower, Dt, Bu, _, _},
  };
  Built b;
  for (int f = 0; f < 5; ++f)
    for (int line = 0; line < 5; ++line)
      EXPECT_EQ(bytesOf(b.p.debris[f][line]), Bytes({frames[f][line]}))
          << "frame " << f << " line " << line;
}

} // namespace
} // namespace hb
