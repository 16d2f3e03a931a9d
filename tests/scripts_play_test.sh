#!/usr/bin/env bash
# scripts/play.sh started from another folder: the file arguments are the
# caller's, and nothing of the run lands in the repository.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo/tests/data/replays/break.replay" "$work/my.replay"
cd "$work"
out=$("$repo/scripts/play.sh" --replay my.replay --check 2>"$work/err") || {
  echo "play.sh --replay my.replay --check failed in $work:" >&2
  cat "$work/err" >&2
  exit 1
}
expected=$("$1" --replay "$work/my.replay" --check)
[[ "$out" == "$expected" ]] || {
  echo "play.sh checked '$out', the program '$expected'" >&2
  exit 1
}
"$repo/scripts/play.sh" --share my.replay >/dev/null
[[ ! -e "$repo/my.replay" ]] || { echo "a file landed in the repository" >&2; exit 1; }
echo "play.sh takes the caller's files"
