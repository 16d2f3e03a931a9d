#!/usr/bin/env bash
# Builds the web page (installing what is missing) into build-web/site, a
# folder of static files any web server can serve, and serves it on
# http://127.0.0.1:8080/ for trying out. Ctrl-C stops the server.
#
#   scripts/web.sh [PORT] [--lan]   build and serve (default port 8080); with
#                                   --lan, to every machine of the network
#                                   too (a phone's browser, say), at the
#                                   addresses it prints
#   scripts/web.sh --build-only     build only
#   scripts/web.sh --release DIR [--board URL]
#                                   build anew and write the page to host,
#                                   DIR/hull-breaker-web-VERSION.tar.gz; with
#                                   --board, a page that plays for that board
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/web.sh [PORT] [--lan] | --build-only | --release DIR [--board URL]" >&2
  exit 2
}
build_only=false
release=
board=()
port=8080
host=127.0.0.1
case "${1:-}" in
--build-only) build_only=true ;;
--release)
  [[ ($# -eq 2 || ($# -eq 4 && "$3" == --board && -n "$4")) && -n "$2" ]] || usage
  release=$2
  [[ $# -eq 4 ]] && board=(--board "$4")
  ;;
*)
  for argument in "$@"; do
    case "$argument" in
    --lan) host=0.0.0.0 ;;
    "" | *[!0-9]*) usage ;;
    *) port=$argument ;;
    esac
  done
  ;;
esac

# A port that is in use is said before the build, not after it.
if ! $build_only && [[ -z "$release" ]] &&
  command -v node >/dev/null &&
  ! node -e 'const s = require("net").createServer();
             s.once("error", () => process.exit(1));
             s.listen(Number(process.argv[1]), process.argv[2], () => s.close());' \
    "$port" "$host" 2>/dev/null; then
  echo "hull-breaker: port $port is in use; choose another: scripts/web.sh PORT" >&2
  exit 1
fi

scripts/deps.sh web
build=build-web
# The icon tool, a program of this machine, from a build of its own.
tools=build-web-tools
if [[ -n "$release" ]]; then
  mkdir -p "$release"
  release=$(realpath "$release")
  build=build-web-release
  rm -rf "$build"
fi
node=$(command -v node)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Debian's emscripten runs its optimizer with the Node.js on the PATH, which
# finds Debian's JavaScript modules only through NODE_PATH when it is not
# Debian's own.
export NODE_PATH=/usr/share/nodejs
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building the web page in $build ..." >&2
if ! { cmake -S . -B "$tools" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
         -DHB_BUILD_BENCH=OFF -DHB_WITH_BOARD=OFF &&
       cmake --build "$tools" --target hb_make_icon -j "$jobs" &&
       emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
         -DHB_MAKE_ICON="$PWD/$tools/hb_make_icon" &&
       cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "hull-breaker: the web build failed (see above)" >&2
  exit 1
fi

rm -f "$log"
trap - EXIT
if [[ -n "$release" ]]; then
  exec web/archive.sh "${board[@]}" "$build/site" "$(cat "$build/web-version")" "$release"
fi
echo "The page is in $build/site." >&2
$build_only && exit 0
exec "$node" web/serve.mjs "$build/site" "$port" "$host"
