#!/usr/bin/env bash
# Makes a release from a clean tree into dist/: the Debian packages
# (hull-breaker_<version>_<arch>.deb, the game, and
# hull-breaker-board_<version>_<arch>.deb, its score board), the web page's
# archive (hull-breaker-web-<version>.tar.gz) and SHA256SUMS of them;
# lintian judges the packages and appstreamcli the game's metainfo; prints
# what it made.
#
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "hull-breaker: $*" >&2
  exit 1
}
# What is released is what is committed.
if [[ -n $(git status --porcelain) ]]; then
  git status --short >&2
  fail "the tree has changes not committed (above); a release is made from a clean tree"
fi

scripts/deps.sh release
build="build-dist"
dist="dist"
rm -rf "$build" "$dist"
mkdir -p "$dist"
log=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -rf "$log" "$scratch"' EXIT

echo "== the Debian packages" >&2
{ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
  -DHB_BUILD_BENCH=OFF &&
  cmake --build "$build" --target hull-breaker hull-breaker-board -j "$(nproc)" &&
  (cd "$build" && cpack -G DEB); } >"$log" 2>&1 ||
  { cat "$log" >&2; fail "the packages' build failed (see above)"; }
cp "$build"/package/*.deb "$dist"/

echo "== the web page" >&2
scripts/web.sh --release "$dist" || fail "the web page's archive failed"

echo "== checks" >&2
debs=("$dist"/*.deb)
lintian --fail-on error --display-info "${debs[@]}" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian found errors in ${debs[*]}"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$scratch"
done
for metainfo in "$scratch"/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net "$metainfo" ||
    fail "appstreamcli found errors in $(basename "$metainfo")"
done

(cd "$dist" && sha256sum -- *.deb *.tar.gz >SHA256SUMS)
echo "== made in $dist/" >&2
ls -l "$dist"
cat "$dist/SHA256SUMS"
