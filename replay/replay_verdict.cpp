#include "replay/replay_verdict.hpp"

#include "platform/headless/headless.hpp"
#include "replay/program_run.hpp"
#include "replay/replay_host.hpp"
#include "replay/replay_runs.hpp"

#include <ctime>

namespace hb {

namespace {

// The check's thread's CPU time so far.
std::chrono::nanoseconds threadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Passes the checkpoints on to the replay that compares them, noting the
// last pass each game came to the end of.
class PassCounter final : public CheckpointSink {
public:
  explicit PassCounter(CheckpointSink &inner) : inner_(inner) {}
  void checkpoint(const Checkpoint &c) override {
    inner_.checkpoint(c);
    if (c.kind == Checkpoint::Kind::passEnd)
      passes = c.pass;
  }
  int passes = 0;

private:
  CheckpointSink &inner_;
};

} // namespace

Duration longestGame(const Pacing &pacing) {
  constexpr int kMostPasses = 24;
  constexpr int kStepsAPass = 76;
  // The speaker's tones are counted in clock ticks, 65536 of the PC timer's
  // 1193180 Hz.
  constexpr Duration kTick{65536LL * 1'000'000'000 / 1193180};
  // Six tones of 27 ticks in all, the blast's pauses of 2400 counts, and
  // twelve frames held.
  const Duration hitEffect =
      27 * kTick + 2400 * pacing.pauseUnit + 12 * pacing.frameHold;
  const Duration pass =
      kStepsAPass * (pacing.stepPeriod + hitEffect) + 16 * pacing.frameHold;
  // Twice the sum, for what it leaves out (a key's own handling): the bound
  // stops a replay that plays on and on, the checkpoints do the rest.
  return 2 * kMostPasses * pass;
}

CheckVerdict checkReplayWithin(ReplayCursor &replay,
                               const CheckBounds &bounds) {
  CheckVerdict verdict;
  platform::HeadlessHost headless;
  ReplayHost host(headless, replay, false);
  giveUpWhenNoEntryComes(headless, host);
  PassCounter counter(host);
  platform::UnseenDisplay display;
  platform::SilentAudio audio;
  ProgramRun run(host, display, audio, replayPacing(replay.header()), &counter,
                 replay.header().challenge);
  CheckpointTaker &taker = *run.checkpoints();
  taker.onGameOver = [&](const Checkpoint &c) {
    verdict.games.push_back({c.score, counter.passes, true});
    counter.passes = 0;
  };

  const auto patience = std::move(headless.onWait);
  const auto cpuStart = threadCpuTime();
  const auto wallStart = std::chrono::steady_clock::now();
  std::optional<Time> gameStart;
  long waits = 0;
  headless.onWait = [&](Time now) {
    patience(now);
    if (!taker.inGame()) {
      gameStart.reset();
    } else if (!gameStart) {
      gameStart = now;
    } else if (now - *gameStart > bounds.gameTime) {
      host.giveUp("plays a game on past the longest game there can be");
    }
    // The thread's CPU time is a system call, the wall clock not: a check
    // can have used no more CPU time than has passed, so the first is read
    // only once the second is past the bound (every few waits: a wait is a
    // step or less).
    if (++waits % 16 == 0 &&
        std::chrono::steady_clock::now() - wallStart > bounds.cpuTime &&
        threadCpuTime() - cpuStart > bounds.cpuTime)
      host.giveUp("takes longer to check than any game needs");
  };

  const RunEnding ending = run.play(&host);
  if ((ending.end || ending.crash) && taker.inGame()) {
    verdict.games.push_back({run.program().state.score, counter.passes, false});
  }
  if (ending.crash)
    verdict.end = ending.crash->end;
  else if (ending.end && ending.replayEnded)
    verdict.end = runEndOf(*ending.end, host.handedClosed());
  verdict.divergence = ending.divergence;
  return verdict;
}

} // namespace hb
