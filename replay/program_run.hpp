// One run of the program on a console: the one way a game is played on a
// platform, shown from a replay, checked and drawn into a GIF. The console
// over the host, display and audio the caller gives, the game's context at
// its pace, the screens to compare at, and the ways a run comes to its end,
// each told to the caller rather than thrown at it.
#pragma once

#include "console/console.hpp"
#include "game/game_context.hpp"
#include "replay/replay_host.hpp"
#include "replay/replay_runs.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace hb {

// How a run ended. The program's end and a divergence can come together:
// a replay compares the program's end with its recorded one.
struct RunEnding {
  // The program's own end (the way out, a break, a signal), when it came.
  std::optional<ProgramEnd> end;
  // The replay played came to its recorded end with the program's.
  bool replayEnded = false;
  // A key or a break from the player stopped the replay shown.
  bool replayStopped = false;
  // The replay came to where its recorded run crashed.
  std::optional<ReplayCrashReached> crash;
  // Where the replay parted from its recording, with the row it names as
  // the replay showed it; empty when it did not part.
  std::string divergence;
};

class ProgramRun {
public:
  // With a sink, the checkpoints go to it (the recorder, or the replay
  // that compares them). With a challenge's code, the game is seeded with
  // it rather than by the clock.
  ProgramRun(platform::Host &host, platform::Display &display,
             platform::Audio &audio, const Pacing &pacing,
             CheckpointSink *sink = nullptr,
             std::optional<std::uint32_t> challenge = std::nullopt);
  ProgramRun(const ProgramRun &) = delete;
  ProgramRun &operator=(const ProgramRun &) = delete;

  // The program's flow from start-up to its end. `replay`, the host that
  // plays a replay back, is given the program's end to compare, unless
  // the platform ended the run itself.
  RunEnding play(ReplayHost *replay = nullptr);

  GameContext &program() { return program_; }
  // The checkpoints' taker, the game's observer; null without a sink.
  CheckpointTaker *checkpoints() {
    return checkpoints_ ? &*checkpoints_ : nullptr;
  }

private:
  Console console_;
  GameContext program_;
  std::optional<CheckpointTaker> checkpoints_;
};

} // namespace hb
