// --replay FILE --check without the process around it: a whole recorded run
// on the headless console in virtual time, every checkpoint compared. Each
// kept replay in tests/data/replays is one benchmark; items are games.
#include "replay/replay_runs.hpp"
#include "screens/top_level.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A kept replay by its name, or any replay file by its path.
hb::Replay kept(const std::string &name) {
  std::string error;
  const std::string path = name.find('/') != std::string::npos
                               ? name
                               : HB_SOURCE_DIR "/tests/data/replays/" + name;
  auto replay = hb::readReplayFile(path, error);
  if (!replay)
    throw std::runtime_error(error);
  return *replay;
}

void BM_CheckReplay(benchmark::State &state, const std::string &name,
                    int games) {
  const hb::Replay replay = kept(name);
  std::vector<std::string> lines;
  for (auto _ : state) {
    lines.clear();
    const std::string divergence = hb::checkReplay(replay, lines);
    if (!divergence.empty()) {
      state.SkipWithError(divergence.c_str());
      break;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * games);
}

// Four passes without a charge; nine passes of charges aimed at the
// submarines; six passes with a charge at every wait (the most a game
// does); two whole games in one run.
BENCHMARK_CAPTURE(BM_CheckReplay, scoreless, "scoreless.replay", 1);
BENCHMARK_CAPTURE(BM_CheckReplay, aimed_nine_passes,
                  "overlapping-submarines.replay", 1);
BENCHMARK_CAPTURE(BM_CheckReplay, every_wait_six_passes,
                  "every-submarine-and-towers.replay", 1);
BENCHMARK_CAPTURE(BM_CheckReplay, two_games, "two-games-typed-ahead.replay", 2);

// HB_CHECK_REPLAY=FILE adds that file, as one game (bench/figures.sh
// records one in the terminal).
const bool kGiven = [] {
  const char *path = std::getenv("HB_CHECK_REPLAY");
  if (path != nullptr && path[0] != '\0')
    benchmark::RegisterBenchmark("BM_CheckReplay/given", BM_CheckReplay,
                                 std::string(path), 1);
  return true;
}();

} // namespace
