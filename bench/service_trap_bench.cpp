// What the delivery point of the down-arrow trap costs when nothing is
// pending (the game reaches it before every step), beside the cost of
// calling an empty function that is not inlined.
#include "tests/support/headless_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using hb::testing::HeadlessConsole;

[[gnu::noinline]] void emptyFunction() { benchmark::ClobberMemory(); }

[[gnu::noinline]] void serviceTrapOutOfLine(hb::Console &c) { c.serviceTrap(); }

// The trap on with its handler set and nothing pending: the state of play.
void armed(HeadlessConsole &h) {
  h.console.setDownArrowHandler([] {});
  h.console.downArrowTrapOn();
}

void emptyCall(benchmark::State &state) {
  for (auto _ : state)
    emptyFunction();
}
BENCHMARK(emptyCall);

// As the game calls it: inline, the flag read afresh every time.
void serviceTrapNothingPending(benchmark::State &state) {
  HeadlessConsole h;
  armed(h);
  for (auto _ : state) {
    h.console.serviceTrap();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(serviceTrapNothingPending);

// Through a call that is not inlined: the call plus the flag test.
void serviceTrapNothingPendingCalled(benchmark::State &state) {
  HeadlessConsole h;
  armed(h);
  for (auto _ : state)
    serviceTrapOutOfLine(h.console);
}
BENCHMARK(serviceTrapNothingPendingCalled);

} // namespace
