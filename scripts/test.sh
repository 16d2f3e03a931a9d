#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the
# whole test suite twice: a normal build (with the web page, built first,
# driven in a headless browser) and one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then fuzzes the key decoder for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
jobs=$(nproc)

echo "== formatting" >&2
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

run_suite() {
  local build=$1
  shift
  echo "== $build" >&2
  cmake -S . -B "$build" -DHB_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

echo "== web page" >&2
scripts/web.sh --build-only
npm ci --prefix web --no-audit --no-fund --loglevel=error

run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHB_WEB_SITE="$PWD/build-web/site"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/data/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DHB_SANITIZE=ON -DHB_BUILD_BENCH=OFF

if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh "${HB_FUZZ_SECONDS:-60}"
fi
echo "All tests passed." >&2
