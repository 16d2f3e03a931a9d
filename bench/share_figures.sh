#!/usr/bin/env bash
# Figures of sharing a replay: the link's length for each kept replay (and
# their median, against the replay's text), and for the README's game, the
# GIF export's CPU time and size per second of game: the whole game at
# both scales, the span in play the README shows, and the title animation.
#
#   bench/share_figures.sh [--readme] [BUILD_DIR]     (default build)
#
# With --readme the figures also go into README.md, between its two
# "bench/share_figures.sh" marks, in place of the last run's.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --readme ]]; then
  shift
  exec bench/readme_block.sh bench/share_figures.sh "$PWD/bench/share_figures.sh" "$@"
fi
build=${1:-build}
cmake --build "$build" --target hull-breaker -j 8 >/dev/null
program=$build/hull-breaker
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lengths=()
sizes=()
for replay in tests/data/replays/*.replay docs/screenshots/game.replay; do
  link=$("$program" --share "$replay")
  printf '%-40s %5d bytes, link %4d characters\n' "$(basename "$replay")" \
    "$(stat -c %s "$replay")" "${#link}"
  if [[ $replay == tests/* ]]; then
    lengths+=("${#link}")
    sizes+=("$(stat -c %s "$replay")")
  fi
done
median() {
  printf '%s\n' "$@" | sort -n |
    awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'
}
echo "median link length of the kept replays: $(median "${lengths[@]}") characters" \
  "(their text as it is: median $(median "${sizes[@]}") bytes)"

# The GIF's length: the sum of its frames' delays, read from its blocks.
seconds_of() {
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
i = 13 + ((3 << ((d[10] & 7) + 1)) if d[10] & 0x80 else 0)
total = 0
def blocks(i):
    while d[i]:
        i += d[i] + 1
    return i + 1
while d[i] != 0x3B:
    if d[i] == 0x21:
        if d[i + 1] == 0xF9:
            total += d[i + 4] | d[i + 5] << 8
        i = blocks(i + 2)
    else:
        flags = d[i + 9]
        i += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
        i = blocks(i + 1)  # after the LZW code size
print(total / 100)
PY
}
# The title animation: from the start to the first key, at the input point
# the replay's first key line gives.
first_key=$(awk '$2 == "key" { print $1; exit }' docs/screenshots/game.replay)
for args in "" "--gif-scale 4:3" "--from 8s --to 28s" "--to $first_key"; do
  # shellcheck disable=SC2086
  cpu=$( { /usr/bin/time -f '%U %S' "$program" --replay docs/screenshots/game.replay \
    --gif "$work/game.gif" --force $args; } 2>&1 | awk '{print $1+$2}')
  bytes=$(stat -c %s "$work/game.gif")
  length=$(seconds_of "$work/game.gif")
  echo "--gif ${args:-(whole game)}: ${cpu} s CPU, $bytes bytes for ${length} s," \
    "$(awk -v b="$bytes" -v s="$length" 'BEGIN {printf "%.1f", b/s/1000}') KB/s"
done
