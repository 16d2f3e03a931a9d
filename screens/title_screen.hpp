// The title screen: two destroyers, the version line and the banner, brought
// to life by sweeping shades across the screen through the cell attributes
// alone, until the player presses a key.
#pragma once

#include "game/game_context.hpp"

#include <array>
#include <string>

namespace hb {

void showTitleScreen(GameContext &p);

// Draws the six rows of the destroyer picture from `column`, starting on the
// cursor's row; leaves the cursor at column 1 of the row below the picture.
void drawDestroyerPicture(GameContext &p, Int16 column);

// The title's fixed texts, as code page 437 bytes.
const std::array<std::string, 6> &destroyerPicture();
// The banner: block 1 (the first word of the title, rows of 44 characters)
// and block 2 (the second word, rows of 67 characters), seven rows each.
const std::array<std::string, 7> &bannerBlock1();
const std::array<std::string, 7> &bannerBlock2();

} // namespace hb
