#!/usr/bin/env bash
# Draws the README's screenshots again into docs/screenshots: the real
# program on the headless console, played to four moments and drawn by the
# window's renderer (tests/tools/make_screenshots.cpp), and the animated
# picture of a game: twenty seconds of docs/screenshots/game.replay, a game
# played in the terminal (hull-breaker --record), written by --gif. Run it
# after a change to the picture; the change shows in review as changed
# files. After a change to how the game plays, that replay no longer
# checks: play and record a game again in its place.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh play
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target make_screenshots hull-breaker -j "$(nproc)" >/dev/null
mkdir -p docs/screenshots
"$build/tests/make_screenshots" docs/screenshots
"$build/hull-breaker" --replay docs/screenshots/game.replay --check >/dev/null
"$build/hull-breaker" --replay docs/screenshots/game.replay \
  --gif docs/screenshots/game.gif --from 8s --to 28s --force
git status --short -- docs/screenshots
