// The board's storage alone, without HTTP or the check: submissions and
// board reads a second on the database HB_BENCH_BOARD_DB names
// ("postgresql://…"; bench/board_figures.sh starts a server of its own), from
// one thread and from several, as a board process's threads would.
#include "board/postgres_storage.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

hb::board::Storage &storage() {
  static std::unique_ptr<hb::board::Storage> opened = [] {
    const char *location = std::getenv("HB_BENCH_BOARD_DB");
    if (location == nullptr)
      throw std::runtime_error("HB_BENCH_BOARD_DB is not set");
    auto s = hb::board::openPostgresStorage(location);
    s->migrate();
    return s;
  }();
  return *opened;
}

std::atomic<long> runs{0};

// A run of one game no other has sent, as a checked replay is stored.
hb::board::Submission nextSubmission() {
  const long n = ++runs;
  hb::board::Submission s;
  s.name = "bench" + std::to_string(n % 100);
  s.nameFolded = s.name;
  s.keyHash = "key hash " + std::to_string(n % 100);
  s.inputsHash = "run " + std::to_string(n) + " " +
                 std::to_string(reinterpret_cast<std::uintptr_t>(&runs));
  s.replayText = std::string(1400, 'r');
  s.programVersion = "1.2.0";
  s.paceNs = 109'850'664;
  s.games.push_back({1, static_cast<int>(n * 7919 % 1000), 3});
  return s;
}

void submissions(benchmark::State &state) {
  for (auto _ : state) {
    const auto outcome = storage().submit(nextSubmission());
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(submissions)->Threads(1)->Threads(8)->UseRealTime();

void boardReads(benchmark::State &state) {
  for (auto _ : state) {
    const auto top = storage().board({});
    benchmark::DoNotOptimize(top);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(boardReads)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
