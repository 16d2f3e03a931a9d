/*
 * Builds a console and a game context over the caller's devices, runs the program on them, and
 * turns the exceptions that end it into a RunEnding value.
 */
#include "replay/program_run.hpp"

#include "screens/top_level.hpp"

namespace hb {

ProgramRun::ProgramRun(platform::Host &host, platform::Display &display,
                       platform::Audio &audio, const Pacing &pacing,
                       CheckpointSink *sink,
                       std::optional<std::uint32_t> challenge)
    : console_(host, display, audio), program_(console_, pacing) {
  program_.challenge = challenge;
  if (sink != nullptr)
    program_.observer = &checkpoints_.emplace(program_, *sink);
}

RunEnding ProgramRun::play(ReplayHost *replay) {
  RunEnding ending;
  try {
    // The inner try stands alone so that whatever finish throws from its handler still reaches the
    // outer catches, with ending.end already set by then.
    try {
      runProgram(program_);
    } catch (const ProgramEnd &end) {
      ending.end = end;
      if (replay != nullptr && !replay->endedLive()) {
        replay->finish(runEndOf(end, replay->handedClosed()));
        ending.replayEnded = true;
      }
    }
  } catch (const ReplayStopped &) {
    ending.replayStopped = true;
  } catch (const ReplayCrashReached &crash) {
    ending.crash = crash;
  } catch (const ReplayDivergence &divergence) {
    ending.divergence = describeDivergence(divergence, console_.cells());
  }
  return ending;
}

} // namespace hb
