#!/usr/bin/env bash
# Fuzzes the terminal key decoder, the replay file's parser, the replay
# link's decoding and the board's decoding of a submission with libFuzzer for a bounded time and fails on any
# finding.
#
#   scripts/fuzz.sh [SECONDS]     (default 60 for the key decoder, half as
#                                   long for the replay parser, the
#                                   links and the board's submissions; the
#                                   corpora
#                                   in build-fuzz grow from run to run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DHB_FUZZ=ON -DHB_BUILD_TESTS=OFF \
  -DHB_BUILD_BENCH=OFF -DHB_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_key_decoder fuzz_replay_file fuzz_replay_link \
  fuzz_board_submission -j "$(nproc)"

# fuzz WHAT TARGET DICT SECONDS CORPUS [SEED_DIR...]
fuzz() {
  local what=$1 target=$2 dict=$3 time=$4 corpus=$5
  shift 5
  mkdir -p "$corpus"
  echo "== fuzzing $what for $time s" >&2
  "$build/tests/fuzz/$target" -dict="$dict" \
    -max_total_time="$time" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$build/" -print_final_stats=1 "$corpus" "$@" \
    2>"$build/$target.log" ||
    { tail -50 "$build/$target.log" >&2; echo "the fuzzer found a fault (see above)" >&2; exit 1; }
  tail -12 "$build/$target.log" | grep -E 'stat::number_of_executed_units|Done' >&2 || true
}

fuzz "the key decoder" fuzz_key_decoder tests/data/fuzz/key_decoder.dict \
  "$seconds" "$build/corpus"
fuzz "the replay parser" fuzz_replay_file tests/data/fuzz/replay_file.dict \
  "$(( (seconds + 1) / 2 ))" "$build/corpus-replay" tests/data/replays
fuzz "replay links" fuzz_replay_link tests/data/fuzz/replay_file.dict \
  "$(( (seconds + 1) / 2 ))" "$build/corpus-link" tests/data/replays
fuzz "board submissions" fuzz_board_submission tests/data/fuzz/board_submission.dict \
  "$(( (seconds + 1) / 2 ))" "$build/corpus-board" tests/data/fuzz/board
