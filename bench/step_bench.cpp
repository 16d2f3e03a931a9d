// One destroyer step on the headless console, without a hit: status, the
// destroyer, the charge phase, the submarine phase and the drift countdown.
#include "game/charges.hpp"
#include "game/play_field.hpp"
#include "game/start_up.hpp"
#include "platform/headless/headless.hpp"

#include <benchmark/benchmark.h>

namespace {

struct Sea {
  Sea() : console(host, display, audio), program(console) {
    hb::startUp(program);
    console.setColor(7, 1, 0);
    hb::setUpGame(program);
    hb::GameState &g = program.state;
    // Submarine 1 in the left corner, the others moving along rows that the
    // charges below reach only long after the destroyer has passed.
    g.subRow[1] = 25;
    g.subCol[1] = 1;
    for (int k = 2; k <= 4; ++k) {
      g.subRow[k] = hb::wrap16(4 + k);
      g.subCol[k] = 40;
    }
    g.shipCol = 76;
  }

  hb::platform::HeadlessHost host;
  hb::platform::RecordingDisplay display;
  hb::platform::RecordingAudio audio;
  hb::Console console;
  hb::GameContext program;

  // One step; at the left edge the destroyer starts across again, and the
  // drift never comes.
  void step() {
    hb::GameState &g = program.state;
    if (g.shipCol == 0)
      g.shipCol = 76;
    g.driftCountdown = 1000;
    hb::destroyerStep(program);
  }
};

// Steps across the sea and back to the right edge, with no charge falling.
void BM_DestroyerStep(benchmark::State &state) {
  Sea sea;
  hb::GameState &g = sea.program.state;
  for (auto _ : state)
    sea.step();
  benchmark::DoNotOptimize(g.score);
}
BENCHMARK(BM_DestroyerStep);

// The same with four charges falling, each put back at row 2 before it can
// reach a submarine's row.
void BM_DestroyerStepFourCharges(benchmark::State &state) {
  Sea sea;
  hb::GameState &g = sea.program.state;
  for (auto _ : state) {
    for (int j = 1; j <= 4; ++j) {
      if (g.chargeRow[j] == 1 || g.chargeRow[j] > 4) {
        g.chargeRow[j] = 2;
        g.chargeCol[j] = hb::wrap16(10 + 15 * j);
      }
    }
    g.freeCharges = 0;
    sea.step();
  }
  benchmark::DoNotOptimize(g.score);
}
BENCHMARK(BM_DestroyerStepFourCharges);

} // namespace
