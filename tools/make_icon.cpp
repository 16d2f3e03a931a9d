// Writes the program's icon as a PNG file of the given size, for the
// desktop's icon theme (the build runs it; cmake --install installs it) and
// the web page: the glyphs that fit whole at that size, enlarged by a whole
// multiple. "maskable" draws the destroyer small enough for the round
// or rounded mask a phone may cut the icon to: within the circle of four
// tenths of the side around the middle, on the icon's background to the
// edges.
//
//   make_icon <file.png> <side> [maskable]
#include "app/icon.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The icon drawn at the largest whole scale whose picture's corners lie
// within the mask's safe circle, in the middle of the full side.
std::vector<std::uint32_t> maskableIcon(int side) {
  const auto glyphs = hb::iconGlyphs();
  const double width = static_cast<double>(glyphs.size()) * hb::pc::kCellWidth;
  const double height = hb::pc::kCellHeight;
  const int scale =
      std::max(1, static_cast<int>(0.8 * side /
                                   std::sqrt(width * width + height * height)));
  const int inner = static_cast<int>(width) * scale;
  const auto &palette = hb::pc::argbPalette();
  const auto picture =
      hb::pc::renderIcon(glyphs, hb::kIconAttribute, inner, palette);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(side) * side,
                                  palette[(hb::kIconAttribute >> 4) & 7]);
  const int offset = (side - inner) / 2;
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x)
      icon[static_cast<std::size_t>(y + offset) * side + x + offset] =
          picture[static_cast<std::size_t>(y) * inner + x];
  return icon;
}

} // namespace

int main(int argc, char **argv) {
  const int side = argc == 3 || argc == 4 ? std::atoi(argv[2]) : 0;
  const bool maskable = argc == 4 && std::string(argv[3]) == "maskable";
  if (side < 16 || side > 1024 || (argc == 4 && !maskable)) {
    std::cerr << "usage: make_icon <file.png> <side, 16 to 1024> [maskable]\n";
    return 2;
  }
  auto pixels =
      maskable ? maskableIcon(side)
               : hb::pc::renderIcon(hb::iconGlyphs(side), hb::kIconAttribute,
                                    side, hb::pc::argbPalette());
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr || IMG_SavePNG(icon, argv[1]) != 0) {
    std::cerr << "make_icon: cannot write " << argv[1] << ": " << SDL_GetError()
              << '\n';
    return 1;
  }
  SDL_FreeSurface(icon);
  return 0;
}
