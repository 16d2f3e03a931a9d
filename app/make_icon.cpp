// Writes the program's icon as a PNG file of the given size, for the
// desktop's icon theme (the build runs it; cmake --install installs it):
// the glyphs that fit whole at that size, enlarged by a whole multiple.
//
//   make_icon <file.png> <side>
#include "app/icon.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  const int side = argc == 3 ? std::atoi(argv[2]) : 0;
  if (side < 16 || side > 1024) {
    std::cerr << "usage: make_icon <file.png> <side, 16 to 1024>\n";
    return 2;
  }
  auto pixels =
      hb::platform::renderIcon(hb::iconGlyphs(side), hb::kIconAttribute, side,
                               hb::platform::argbPalette());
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
