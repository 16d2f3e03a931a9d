#!/usr/bin/env bash
# Builds the Debian packages as a release does (a Release build of the
# game's and the board's programs alone, then cpack -G DEB), looks inside
# each, unpacks them into a scratch root and runs the programs installed
# there (the board serving its pages on a port the system gives); lintian,
# appstreamcli, desktop-file-validate and systemd-analyze judge them.
#   tests/packaging_deb_test.sh <source dir> <scratch dir>
set -euo pipefail
source_dir=$(realpath "$1")
work=$2
jobs=${HB_PACKAGE_JOBS:-4}

fail() {
  echo "package check: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli \
  desktop-file-validate file systemd-analyze curl; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (scripts/deps.sh test installs it)"
done

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
build=$work/build
# Only the programs are built, as scripts/play.sh builds the game: whatever
# the packages hold must come with them.
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF >"$work/configure.log" ||
  fail "configure failed: $(cat "$work/configure.log")"
cmake --build "$build" --target hull-breaker hull-breaker-board -j "$jobs" \
  >"$work/build.log" 2>&1 ||
  fail "build failed: $(tail -40 "$work/build.log")"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"

shopt -s nullglob
debs=("$build"/package/*.deb)
[[ ${#debs[@]} -eq 2 ]] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "${debs[0]}" Version)
deb=$build/package/hull-breaker_${version}_${arch}.deb
board_deb=$build/package/hull-breaker-board_${version}_${arch}.deb
for package in "$deb:games" "$board_deb:net"; do
  section=${package##*:}
  package=${package%:*}
  [[ -f $package ]] || fail "no $(basename "$package") among ${debs[*]}"
  [[ $(dpkg-deb -f "$package" Architecture) == "$arch" ]] ||
    fail "$(basename "$package") is not built for this $arch machine"
  [[ $(dpkg-deb -f "$package" Section) == "$section" ]] ||
    fail "$(basename "$package") is not in section $section"
done

# Every file where a Debian system looks for it, and nothing else.
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 ~ /^-/ {print $6}' <<<"$contents" | sed 's|^\./|/|' | sort)
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$files" || true)
[[ $(wc -l <<<"$metainfo") -eq 1 && -n $metainfo ]] ||
  fail "not one metainfo file in /usr/share/metainfo: $metainfo"
expected=(/usr/games/hull-breaker
  /usr/share/man/man6/hull-breaker.6.gz
  /usr/share/applications/hull-breaker.desktop
  "$metainfo"
  /usr/share/doc/hull-breaker/copyright
  /usr/share/doc/hull-breaker/changelog.gz
  /usr/share/doc/hull-breaker/LICENSE
  /usr/share/doc/hull-breaker/README.md)
sizes=(16 22 24 32 48 64 128 256)
for side in "${sizes[@]}"; do
  expected+=("/usr/share/icons/hicolor/${side}x${side}/apps/hull-breaker.png")
done
missing=$(comm -13 <(echo "$files") <(printf '%s\n' "${expected[@]}" | sort))
stray=$(comm -23 <(echo "$files") <(printf '%s\n' "${expected[@]}" | sort))
[[ -z $missing ]] || fail "missing from the package: $missing"
[[ -z $stray ]] || fail "in the package but not where it belongs: $stray"
bad_owner=$(awk '$2 != "root/root"' <<<"$contents")
[[ -z $bad_owner ]] || fail "not owned by root: $bad_owner"
bad_mode=$(awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
  ($1 ~ /^-/ && $6 != "./usr/games/hull-breaker" && $1 != "-rw-r--r--") ||
  ($6 == "./usr/games/hull-breaker" && $1 != "-rwxr-xr-x")' <<<"$contents")
[[ -z $bad_mode ]] || fail "wrong permissions: $bad_mode"

# The board's package: its program, manual page, systemd unit and documents.
board_contents=$(dpkg-deb --contents "$board_deb")
board_files=$(awk '$1 ~ /^-/ {print $6}' <<<"$board_contents" | sed 's|^\./|/|' | sort)
board_expected=(/usr/bin/hull-breaker-board
  /usr/share/man/man1/hull-breaker-board.1.gz
  /usr/lib/systemd/system/hull-breaker-board.service
  /usr/share/hull-breaker-board/board.json
  /usr/share/doc/hull-breaker-board/copyright
  /usr/share/doc/hull-breaker-board/changelog.gz
  /usr/share/doc/hull-breaker-board/examples/nginx-hull-breaker-board.conf)
missing=$(comm -13 <(echo "$board_files") <(printf '%s\n' "${board_expected[@]}" | sort))
stray=$(comm -23 <(echo "$board_files") <(printf '%s\n' "${board_expected[@]}" | sort))
[[ -z $missing ]] || fail "missing from the board's package: $missing"
[[ -z $stray ]] || fail "in the board's package but not where it belongs: $stray"
bad_owner=$(awk '$2 != "root/root"' <<<"$board_contents")
[[ -z $bad_owner ]] || fail "not owned by root: $bad_owner"
bad_mode=$(awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
  ($1 ~ /^-/ && $6 != "./usr/bin/hull-breaker-board" && $1 != "-rw-r--r--") ||
  ($6 == "./usr/bin/hull-breaker-board" && $1 != "-rwxr-xr-x")' <<<"$board_contents")
[[ -z $bad_mode ]] || fail "wrong permissions in the board's package: $bad_mode"

# Unpacked into a scratch root.
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$board_deb" "$root"
board=$root/usr/bin/hull-breaker-board
program=$root/usr/games/hull-breaker

# The version written once, said alike by the program, the manual page and
# the metainfo.
said=$("$program" --version) || fail "--version failed"
[[ $said == "hull-breaker $version" ]] ||
  fail "the program says '$said', the package is $version"
zcat "$root/usr/share/man/man6/hull-breaker.6.gz" | head -1 |
  grep -qF "\"hull-breaker $version\"" ||
  fail "the manual page's header does not say $version"
grep -qF "<release version=\"$version\"" "$root$metainfo" ||
  fail "the metainfo has no release $version"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$root$metainfo")
[[ $(basename "$metainfo") == "$id.metainfo.xml" ]] ||
  fail "the metainfo's file name does not follow its id $id"

# Each kept replay checks with the installed program.
replays=("$source_dir"/tests/data/replays/*.replay)
[[ ${#replays[@]} -gt 0 ]] || fail "no kept replay in tests/data/replays"
for replay in "${replays[@]}"; do
  "$program" --replay "$replay" --check >"$work/check.log" 2>&1 ||
    fail "$(basename "$replay") does not check: $(cat "$work/check.log")"
done

# No path of the machine that built it.
if grep -qaF -e "$source_dir" -e "$work" "$program"; then
  fail "the program holds a build path: $(grep -aoF -e "$source_dir" -e "$work" "$program" | sort -u)"
fi
file "$program" | grep -q ', stripped' || fail "the program is not stripped"

# The icons: PNG pictures of their directory's size.
for side in "${sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${side}x${side}/apps/hull-breaker.png
  file "$icon" | grep -q "PNG image data, $side x $side," ||
    fail "the ${side}x${side} icon is $(file -b "$icon")"
done

# The dependencies name the package of every library the program uses.
# The package that holds a file, by the name the loader found it under, the
# file it leads to, or either with /usr added or taken off (usr-merged).
owner_of() {
  local real candidate
  real=$(realpath "$1")
  for candidate in "$1" "$real" "/usr$1" "${1#/usr}" "/usr$real" "${real#/usr}"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 | grep . &&
      return 0
  done
  return 1
}
# PROGRAM's dependencies named by PACKAGE.
check_depends() {
  local package=$1 program=$2 depends library path owner
  depends=$(dpkg-deb -f "$package" Depends)
  while read -r library; do
    path=$(ldd "$program" | awk -v l="$library" '$1 == l {print $3}')
    [[ -n $path ]] || fail "$library is not found"
    owner=$(owner_of "$path") || fail "no package holds $path"
    awk '{print $1}' <<<"${depends//[,|]/$'\n'}" | grep -qxF "$owner" ||
      fail "Depends ($depends) does not name $owner, which holds $library"
  done < <(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}')
}
check_depends "$deb" "$program"
check_depends "$board_deb" "$board"

# The board as installed: its version, its manual page's, stripped, no
# build path; started on a database in a scratch state folder and a port
# the system gives, it serves its pages and takes a kept replay.
said=$("$board" --version) || fail "the board's --version failed"
[[ $said == *" $version" ]] || fail "the board says '$said', the package is $version"
zcat "$root/usr/share/man/man1/hull-breaker-board.1.gz" | head -1 |
  grep -qF "\"hull-breaker-board $version\"" ||
  fail "the board's manual page's header does not say $version"
file "$board" | grep -q ', stripped' || fail "the board is not stripped"
if grep -qaF -e "$source_dir" -e "$work" "$board"; then
  fail "the board holds a build path"
fi
mkdir -p "$work/state"
STATE_DIRECTORY=$work/state "$board" --listen 127.0.0.1:0 \
  --config "$root/usr/share/hull-breaker-board/board.json" \
  >"$work/board.log" 2>&1 &
board_pid=$!
trap 'kill "$board_pid" 2>/dev/null || true' EXIT
address=
for _ in $(seq 100); do
  address=$(grep -oE '127\.0\.0\.1:[1-9][0-9]*' "$work/board.log" | head -1 || true)
  [[ -n $address ]] && break
  kill -0 "$board_pid" 2>/dev/null || fail "the board ended: $(cat "$work/board.log")"
  sleep 0.1
done
[[ -n $address ]] || fail "the board printed no address: $(cat "$work/board.log")"
headers=$(curl -sS -D - -o "$work/home.html" "http://$address/") ||
  fail "the board's home page did not come"
grep -q '^HTTP/1.1 200' <<<"$headers" || fail "the home page: $headers"
grep -qi "^content-security-policy: default-src 'none'" <<<"$headers" ||
  fail "the home page has no Content-Security-Policy: $headers"
grep -q '<h1>' "$work/home.html" || fail "the home page is not the board's"
replay=$source_dir/tests/data/replays/every-submarine-and-towers.replay
# Sent as its link, made by the installed game: base64url, nothing in it
# for JSON to escape.
link=$("$program" --share "$replay") || fail "--share failed"
status=$(printf '{"name": "installed", "key": "the package check key", "link": "%s"}' "$link" |
  curl -sS -o "$work/answer.json" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary @- "http://$address/api/v1/entries") || fail "no answer to a submission"
[[ $status == 201 ]] || fail "a kept replay was answered $status: $(cat "$work/answer.json")"
kill "$board_pid"
wait "$board_pid" || true
trap - EXIT
[[ -n $(ls -A "$work/state") ]] ||
  fail "the board kept nothing in its state folder"

# The unit, as systemd reads it, with the program and its settings where
# the package put them.
sed "s|^ExecStart=/usr/bin/\(.*\) /usr/share/|ExecStart=$root/usr/bin/\1 $root/usr/share/|" \
  "$root/usr/lib/systemd/system/hull-breaker-board.service" \
  >"$work/hull-breaker-board.service"
MANPATH=$root/usr/share/man systemd-analyze verify "$work/hull-breaker-board.service" \
  >"$work/systemd.log" 2>&1 || fail "systemd-analyze: $(cat "$work/systemd.log")"

# The validators.
lintian --fail-on error "$deb" "$board_deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
appstreamcli validate --no-net "$root$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli: $(cat "$work/appstream.log")"
complaints=$(desktop-file-validate \
  "$root/usr/share/applications/hull-breaker.desktop" 2>&1) ||
  fail "desktop-file-validate: $complaints"
[[ -z $complaints ]] || fail "desktop-file-validate: $complaints"

echo "package check: $(basename "$deb") and $(basename "$board_deb") as they should be"
grep -v 'root privileges' "$work/lintian.log" || true
rm -rf "$work"
