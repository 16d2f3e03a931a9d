#!/usr/bin/env bash
# Fuzzes the terminal key decoder with libFuzzer for a bounded time and fails
# on any finding.
#
#   scripts/fuzz.sh [SECONDS]     (default 60; the corpus in build-fuzz/corpus
#                                   grows from run to run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DHB_FUZZ=ON -DHB_BUILD_TESTS=OFF \
  -DHB_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_key_decoder -j "$(nproc)"
mkdir -p "$build/corpus"
echo "== fuzzing the key decoder for $seconds s" >&2
"$build/tests/fuzz/fuzz_key_decoder" -dict=tests/fuzz/key_decoder.dict \
  -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" -print_final_stats=1 "$build/corpus" 2>"$build/fuzz.log" ||
  { tail -50 "$build/fuzz.log" >&2; echo "the fuzzer found a fault (see above)" >&2; exit 1; }
tail -12 "$build/fuzz.log" | grep -E 'stat::number_of_executed_units|Done' >&2 || true
