#!/usr/bin/env bash
# Records the kept replays in tests/data/replays again, from the scripted
# games of tests/support/replay_scenarios.hpp, after a change that is meant
# to change how the game plays; then checks each. The change shows in
# review as changed replay files.
#
#   scripts/rerecord-replays.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target make_replays hull-breaker -j "$(nproc)" >/dev/null
"$build/tests/make_replays" tests/data/replays
for replay in tests/data/replays/*.replay; do
  echo "== $replay" >&2
  "$build/hull-breaker" --replay "$replay" --check
done
git status --short -- tests/data/replays
