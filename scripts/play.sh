#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it; the
# arguments are passed on to the game (try --help). The build is the
# repository's; the game starts in the caller's folder, so that a file
# named on the command line (--replay my.replay, --record out.replay) is
# the caller's.
set -euo pipefail
caller=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh play
build=build-release
configure() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
    -DHB_BUILD_BENCH=OFF -DHB_WITH_BOARD=OFF
}
compile() { cmake --build "$build" --target hull-breaker -j "$(nproc)"; }
failed() {
  echo "hull-breaker: the build failed (see above)" >&2
  exit 1
}

if [[ ! -x "$build/hull-breaker" ]]; then
  # The first build takes a while: say so, and show its progress.
  echo "Building HULL BREAKER (first run only)…" >&2
  log=$(mktemp)
  configure >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; failed; }
  rm -f "$log"
  compile >&2 || failed
else
  # Up to date, or a quick rebuild after a change: quiet unless it fails.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  { configure && compile; } >"$log" 2>&1 || { cat "$log" >&2; failed; }
  rm -f "$log"
  trap - EXIT
fi
cd "$caller"
exec "$root/$build/hull-breaker" "$@"
