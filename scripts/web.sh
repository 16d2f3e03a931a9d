#!/usr/bin/env bash
# Builds the web page (installing what is missing) into build-web/site, a
# folder of static files any web server can serve, and serves it on
# http://127.0.0.1:8080/ for trying out. Ctrl-C stops the server.
#
#   scripts/web.sh [PORT]           build and serve (default port 8080)
#   scripts/web.sh --build-only     build only
#   scripts/web.sh --release DIR    build anew and write the page to host,
#                                   DIR/hull-breaker-web-VERSION.tar.gz
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/web.sh [PORT | --build-only | --release DIR]" >&2
  exit 2
}
build_only=false
release=
port=8080
case "${1:-}" in
--build-only) build_only=true ;;
--release)
  [[ $# -eq 2 && -n "$2" ]] || usage
  release=$2
  ;;
"") ;;
*[!0-9]*) usage ;;
*) port=$1 ;;
esac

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
         -DHB_BUILD_BENCH=OFF &&
       cmake --build "$tools" --target hb_make_icon -j "$jobs" &&
       emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
         -DHB_MAKE_ICON="$PWD/$tools/hb_make_icon" &&
       cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "hull-breaker: the web build failed (see above)" >&2
  exit 1
fi

if [[ -n "$release" ]]; then
  # One folder in the archive, the same bytes from the same sources: names
  # in order, one owner, plain modes, the time of the last commit.
  version=$(cat "$build/web-version")
  name=hull-breaker-web-$version
  epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
  stage=$(mktemp -d)
  trap 'rm -f "$log"; rm -rf "$stage"' EXIT
  cp -r "$build/site" "$stage/$name"
  find "$stage/$name" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  tar -C "$stage" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    -cf - "$name" | gzip -n -9 >"$release/$name.tar.gz"
  echo "$release/$name.tar.gz"
  exit 0
fi
echo "The page is in $build/site." >&2
$build_only && exit 0
rm -f "$log"
trap - EXIT
exec "$node" web/serve.mjs "$build/site" "$port"
