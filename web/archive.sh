#!/usr/bin/env bash
# The hosted page as one archive: DIR/hull-breaker-web-VERSION.tar.gz holds
# the folder hull-breaker-web-VERSION with the site's files, the same bytes
# from the same site (names in order, one owner, plain modes, the time of
# SOURCE_DATE_EPOCH or of the last commit). Prints the archive's path.
# With --board URL the page plays for that score board (its origin allowed
# in the board's "origins"): the site is made again, by web/pack.mjs, from
# the built page's files in the folder "page" beside it, naming the board.
#
#   web/archive.sh [--board URL] SITE-FOLDER VERSION DIR
set -euo pipefail
board=
if [[ "${1:-}" == --board ]]; then
  [[ $# -ge 2 && -n "$2" ]] || { echo "usage: web/archive.sh [--board URL] SITE-FOLDER VERSION DIR" >&2; exit 2; }
  board=$2
  shift 2
fi
if [[ $# -ne 3 || ! -f "$1/index.html" ]]; then
  echo "usage: web/archive.sh [--board URL] SITE-FOLDER VERSION DIR" >&2
  exit 2
fi
site=$1
name=hull-breaker-web-$2
mkdir -p "$3"
out=$(realpath "$3")/$name.tar.gz
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || echo 0)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if [[ -n "$board" ]]; then
  node "$(dirname "$0")/pack.mjs" "$site/../page" "$stage/$name" "$2" "$board"
else
  cp -r "$site" "$stage/$name"
fi
find "$stage/$name" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
tar -C "$stage" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  -cf - "$name" | gzip -n -9 >"$out"
echo "$out"
