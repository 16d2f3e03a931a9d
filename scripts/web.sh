#!/usr/bin/env bash
# Builds the web page (installing what is missing) into build-web/site, a
# folder of static files any web server can serve, and serves it on
# http://127.0.0.1:8080/ for trying out. Ctrl-C stops the server.
#
#   scripts/web.sh [PORT]         build and serve (default port 8080)
#   scripts/web.sh --build-only   build only
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
port=8080
case "${1:-}" in
--build-only) build_only=true ;;
"") ;;
*[!0-9]*)
  echo "usage: scripts/web.sh [PORT | --build-only]" >&2
  exit 2
  ;;
*) port=$1 ;;
esac

scripts/deps.sh web
build=build-web
node=$(command -v node)
# Debian's emscripten runs its optimizer with the Node.js on the PATH, which
# finds Debian's JavaScript modules only through NODE_PATH when it is not
# Debian's own.
export NODE_PATH=/usr/share/nodejs
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building the web page in $build ..." >&2
if ! { emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "hull-breaker: the web build failed (see above)" >&2
  exit 1
fi
echo "The page is in $build/site." >&2
$build_only && exit 0
rm -f "$log"
trap - EXIT
exec "$node" web/serve.mjs "$build/site" "$port"
