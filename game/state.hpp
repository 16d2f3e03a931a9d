// GameState: the one record of every game variable, alive for the whole run.
// Every field is 0 (or empty) when the program starts.
#pragma once

#include "console/int16.hpp"

#include <array>
#include <string>

namespace hb {

struct GameState {
  // Fixed settings, set once by startUp.
  Int16 shipRow = 0;        // row of the destroyer and of the status line
  Int16 bottomRow = 0;      // lowest row of the play field
  Int16 subTopRow = 0;      // highest row a submarine may occupy
  Int16 firstBonusPass = 0; // first pass that must be earned with points
  std::array<Int16, 26> bonusTarget{}; // score needed to play pass n
  Int16 subMaxCol = 0; // largest left column of a moving submarine

  // Game progress and play field.
  Int16 pass = 0;      // pass being played
  Int16 shipCol = 0;   // column of the destroyer's left end
  Int16 score = 0;     // points of the current game
  Int16 highScore = 0; // best score of the run
  Int16 freeCharges = 0;
  std::array<Int16, 5> chargeRow{}; // slots 0..4; 1 marks a free slot
  std::array<Int16, 5> chargeCol{};
  std::array<Int16, 5> subRow{}; // submarines 1..4; entry 0 unused
  std::array<Int16, 5> subCol{};
  Int16 trailToggle = 0;    // inverted every step; true: charges hold still
  Int16 driftCountdown = 0; // steps left before the next drift draw
  Int16 driftSub = 0;       // submarine chosen to drift, 1..5 (5: none)
  Int16 driftRows = 0;      // signed rows still to drift
  std::string answer;       // last key read by the play-again question
};

} // namespace hb
