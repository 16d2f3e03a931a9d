// The headless check of a recorded run, told as data rather than as lines:
// each game's score and passes, how the run ended, and where the replay
// parted from its recording; within a bound of virtual time per game and
// of CPU time for the whole check, so that a crafted replay cannot keep a
// checker busy. The board ranks what this says.
#pragma once

#include "game/game_context.hpp"
#include "replay/replay_file.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hb {

struct CheckedGame {
  int score = 0;
  int passes = 0;        // the passes played to their end
  bool finished = false; // came to its end-of-game line
};

struct CheckBounds {
  // Virtual time from a game's first step to its end-of-game line.
  Duration gameTime = Duration::max();
  // The checking thread's CPU time for the whole replay.
  std::chrono::nanoseconds cpuTime = std::chrono::nanoseconds::max();
};

struct CheckVerdict {
  // Empty when every checkpoint and the end matched (up to the crash, for a
  // run that crashed); else the first divergence, "line N: ...", or the
  // bound the check came to.
  std::string divergence;
  std::vector<CheckedGame> games;
  // How the run ended, when the check came to its end.
  std::optional<RunEnd> end;
};

// The longest a game can last at the pacing: every pass the rules allow,
// every step of each, each step with a hit effect (four charges in flight,
// each taking at least four steps from the destroyer to a submarine's
// top row, make at most one hit a step on the average), and the bonus sign
// at every pass's end.
Duration longestGame(const Pacing &pacing);

CheckVerdict checkReplayWithin(ReplayCursor &replay, const CheckBounds &bounds);

} // namespace hb
