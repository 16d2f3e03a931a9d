#!/usr/bin/env bash
# Run a figures script and put what it printed into README.md, in place of
# the last run's: as a text block between the README's two marks for that
# script, "<!-- NAME: begin -->" and "<!-- NAME: end -->". The output shows
# as it comes; a run that fails leaves the README as it was.
#
#   bench/readme_block.sh NAME COMMAND [ARGUMENT ...]
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
shift
kept=$(mktemp)
updated=$(mktemp)
trap 'rm -f "$kept" "$updated"' EXIT
set +e
"$@" | tee "$kept"
status=${PIPESTATUS[0]}
set -e
(( status == 0 )) || exit "$status"
awk -v kept="$kept" -v begin="<!-- $name: begin -->" -v end="<!-- $name: end -->" '
  $0 == begin {
    print; print "```text"
    while ((getline line < kept) > 0) print line
    print "```"; skip = 1; next
  }
  $0 == end { skip = 0; ended = 1 }
  !skip { print }
  END { exit ended ? 0 : 1 }' README.md >"$updated" ||
  { echo "$name: README.md has no $name marks" >&2; exit 1; }
cp "$updated" README.md
echo "$name: README.md brought up to date" >&2
