// GameState: the one record of every game variable, alive for the whole run.
// Every field is 0 (or empty) when the program starts.
#pragma once

#include "app/int16.hpp"

#include <array>
#include <string>

namespace hb {

struct GameState {
  // Fixed settings, set once by startUp.
  Int shipRow = 0;        // row of the destroyer and of the status line
  Int bottomRow = 0;      // lowest row of the play field
  Int subTopRow = 0;      // highest row a submarine may occupy
  Int firstBonusPass = 0; // first pass that must be earned with points
  std::array<Int, 26> bonusTarget{}; // score needed to play pass n
  Int subMaxCol = 0; // largest left column of a moving submarine

  // Game progress and play field.
  Int pass = 0;      // pass being played
  Int shipCol = 0;   // column of the destroyer's left end
  Int score = 0;     // points of the current game
  Int highScore = 0; // best score of the run
  Int freeCharges = 0;
  std::array<Int, 5> chargeRow{}; // slots 0..4; 1 marks a free slot
  std::array<Int, 5> chargeCol{};
  std::array<Int, 5> subRow{}; // submarines 1..4; entry 0 unused
  std::array<Int, 5> subCol{};
  Int trailToggle = 0;    // inverted every step; true: charges hold still
  Int driftCountdown = 0; // steps left before the next drift draw
  Int driftSub = 0;       // submarine chosen to drift, 1..5 (5: none)
  Int driftRows = 0;      // signed rows still to drift
  std::string answer;     // last key read by the play-again question
};

} // namespace hb
