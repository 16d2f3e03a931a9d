#!/usr/bin/env bash
# Makes sure the Debian packages that building needs are installed: "play"
# (the default) for the game, "web" for the web page, "release" for the
# Debian package (scripts/release.sh), "bench" for the board's figures
# (bench/board_figures.sh), "test" for the whole
# test suite (which builds the page and drives it in a browser too). As root
# it installs what is missing with apt-get; otherwise it prints the one
# command that would, and stops.
set -euo pipefail

play_packages=(cmake g++ make pkg-config libncurses-dev libsdl2-dev
  libsdl2-image-dev zlib1g-dev libgif-dev console-data libcurl4-openssl-dev
  libssl-dev nlohmann-json3-dev)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format tmux ncurses-term time)

# The sanitizer and libFuzzer runtimes of the clang that is installed, or of
# the one the clang package brings: libclang-rt-N-dev for clang N.
clang_runtime() {
  local major=
  if command -v clang >/dev/null; then
    major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
  else
    major=$(apt-cache depends clang 2>/dev/null |
      sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -1)
  fi
  [[ -n "$major" ]] && echo "libclang-rt-$major-dev"
}

# For the window's tests and figures: an X server without a screen, keys
# sent to it, its picture taken, the X library to close a window as a
# window manager does; the launcher's checker.
window_test_packages=(xvfb xauth xdotool imagemagick libx11-dev
  desktop-file-utils)

# For the Debian package's test and scripts/release.sh: CPack's dependency
# list (dpkg-shlibdeps), the package's checkers, file to read its pictures.
package_packages=(dpkg-dev lintian appstream desktop-file-utils file)

# The score board's server: its HTTP server, SQLite, PostgreSQL's client
# library, JSON, OpenSSL's libcrypto (hashes, HMAC); for its tests libcurl
# (their HTTP client), a PostgreSQL 15 server of their own (the server's
# programs alone, its cluster made by the tests), and setpriv to run it
# unprivileged.
board_packages=(libmicrohttpd-dev libsqlite3-dev libpq-dev nlohmann-json3-dev
  libssl-dev)
board_test_packages=(libcurl4-openssl-dev postgresql-15 util-linux)
# For the board's figures (bench/board_figures.sh): the load generator, and what
# the benchmarks are built with.
bench_packages=(wrk libbenchmark-dev nlohmann-json3-dev)

# Debian's emscripten (with its LLVM and Node.js), and what the game's own
# build needs (the PC's font and the tool that reads it at build time, and
# the icon tool the page's icons come from); for the tests, chromium, and
# npm to install puppeteer-core and lighthouse (web/package.json).
web_packages=("${play_packages[@]}" emscripten nodejs)
browser_test_packages=(chromium npm)

case "${1:-play}" in
play) packages=("${play_packages[@]}") ;;
web) packages=("${web_packages[@]}") ;;
release)
  packages=("${play_packages[@]}" "${board_packages[@]}"
    "${package_packages[@]}")
  ;;
test)
  packages=("${play_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
    "${browser_test_packages[@]}" "${window_test_packages[@]}"
    "${package_packages[@]}" "${board_packages[@]}"
    "${board_test_packages[@]}")
  runtime=$(clang_runtime || true)
  [[ -n "$runtime" ]] && packages+=("$runtime")
  ;;
bench)
  packages=("${play_packages[@]}" "${board_packages[@]}"
    "${board_test_packages[@]}" "${bench_packages[@]}")
  ;;
*)
  echo "usage: scripts/deps.sh [play|web|release|bench|test]" >&2
  exit 2
  ;;
esac

# Node.js from elsewhere (NodeSource's package brings npm with it) does
# for Debian's nodejs and npm: installing those beside it would conflict.
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] && return 0
  case "$1" in
  nodejs) command -v node >/dev/null ;;
  npm) command -v npm >/dev/null ;;
  *) return 1 ;;
  esac
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "hull-breaker: these Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  echo "then run this command again." >&2
  exit 1
fi

echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q "${missing[@]}" >/dev/null; then
  apt-get update -q >/dev/null
  apt-get install -y -q "${missing[@]}" >/dev/null
fi

# The clang runtime, when which one could not be told before clang was in.
if [[ "${1:-play}" == test && -z "${runtime:-}" ]]; then
  runtime=$(clang_runtime || true)
  if [[ -n "$runtime" ]] && ! installed "$runtime"; then
    apt-get install -y -q "$runtime" >/dev/null
  fi
fi
