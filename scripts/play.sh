#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it; the
# arguments are passed on to the game (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh play
build=build-release
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
         -DHB_BUILD_BENCH=OFF &&
       cmake --build "$build" --target hull-breaker -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "hull-breaker: the build failed (see above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$build/hull-breaker" "$@"
