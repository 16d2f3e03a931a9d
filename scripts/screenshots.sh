#!/usr/bin/env bash
# Draws the README's screenshots again into docs/screenshots: the real
# program on the headless console, played to four moments and drawn by the
# window's renderer (tests/make_screenshots.cpp). Run it after a change to
# the picture; the change shows in review as changed PNG files.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh play
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target make_screenshots -j "$(nproc)" >/dev/null
mkdir -p docs/screenshots
"$build/tests/make_screenshots" docs/screenshots
git status --short -- docs/screenshots
