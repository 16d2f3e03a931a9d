// The game's shared context: everything the game's procedures share, the
// console, GameState, the fixed tables and the pacing chosen for this run.
// One GameContext lives for the run; start-up fills it, the game and the
// screens read and change it.
#pragma once

#include "console/console.hpp"
#include "game/state.hpp"
#include "game/tables.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hb {

// How long the waits that the game leaves open take in real time.
struct Pacing {
  // Between two destroyer steps: two clock ticks (2 x 65536 / 1193180 s).
  Duration stepPeriod{109'850'664};
  // One count of the hit effect's and the title animation's pauses.
  Duration pauseUnit = std::chrono::microseconds(500);
  // How long a frame drawn without a pause stays up (bonus sign, blast).
  Duration frameHold = std::chrono::milliseconds(40);
  // Whether a press that comes between two destroyer steps is served then,
  // as the step's own delivery points on the PC would, so that quick
  // presses and key repeats each drop a charge. Runs recorded before it was
  // (replays of format 1) are played as they were: served at the step.
  bool pressesServedBetweenSteps = true;
};

// Watches a game from outside: soak tests and recorders hang here. The game
// calls it and ignores it otherwise; it must not change the game.
class GameObserver {
public:
  virtual ~GameObserver() = default;
  // A destroyer step has been carried out to its end.
  virtual void stepEnded() {}
  // A hit earned points (a struck submarine's row, or its tower bonus).
  virtual void pointsEarned(Int16 points) { (void)points; }
  // The end-of-game line stands on the screen, before each poll for the
  // answer.
  virtual void endOfGameShown() {}
  // The question whether to show the instructions stands on the screen,
  // before its key is read.
  virtual void instructionsQuestionShown() {}
  // An instruction page stands on the screen, before its key is read.
  virtual void instructionPageShown() {}
};

struct GameContext {
  explicit GameContext(Console &c, Pacing p = {}) : console(c), pacing(p) {}

  Console &console;
  Pacing pacing;
  GameState state;
  SpriteSet sprites;
  ExplosionTable explosion;
  DebrisTable debris;
  // The front end's key string: the last key its reads returned.
  std::string frontEndKey;
  GameObserver *observer = nullptr;
  // A challenge's code: the random source's whole state at seeding, so
  // that every player of the code gets the same game for the same presses.
  // None: the clock seeds it.
  std::optional<std::uint32_t> challenge;
};

} // namespace hb
