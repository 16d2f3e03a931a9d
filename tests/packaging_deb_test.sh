#!/usr/bin/env bash
# Builds the Debian package as a release does (a Release build of the
# program alone, then cpack -G DEB), looks inside it, unpacks it into a
# scratch root and runs the program installed there; lintian, appstreamcli
# and desktop-file-validate judge it.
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
  desktop-file-validate file; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (scripts/deps.sh test installs it)"
done

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
build=$work/build
# Only the program is built, as scripts/play.sh builds it: whatever the
# package holds must come with it.
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF >"$work/configure.log" ||
  fail "configure failed: $(cat "$work/configure.log")"
cmake --build "$build" --target hull-breaker -j "$jobs" >"$work/build.log" 2>&1 ||
  fail "build failed: $(tail -40 "$work/build.log")"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"

shopt -s nullglob
debs=("$build"/package/*.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[[ $(basename "$deb") == "hull-breaker_${version}_${arch}.deb" ]] ||
  fail "named $(basename "$deb"), not hull-breaker_${version}_${arch}.deb"
[[ $arch == "$(dpkg --print-architecture)" ]] ||
  fail "built for $arch on a $(dpkg --print-architecture) machine"
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "not in section games"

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

# Unpacked into a scratch root.
root=$work/root
dpkg-deb -x "$deb" "$root"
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
depends=$(dpkg-deb -f "$deb" Depends)
while read -r library; do
  path=$(ldd "$program" | awk -v l="$library" '$1 == l {print $3}')
  [[ -n $path ]] || fail "$library is not found"
  owner=$(owner_of "$path") || fail "no package holds $path"
  awk '{print $1}' <<<"${depends//[,|]/$'\n'}" | grep -qxF "$owner" ||
    fail "Depends ($depends) does not name $owner, which holds $library"
done < <(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}')

# The validators.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
appstreamcli validate --no-net "$root$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli: $(cat "$work/appstream.log")"
complaints=$(desktop-file-validate \
  "$root/usr/share/applications/hull-breaker.desktop" 2>&1) ||
  fail "desktop-file-validate: $complaints"
[[ -z $complaints ]] || fail "desktop-file-validate: $complaints"

echo "package check: $(basename "$deb") as it should be"
grep -v 'root privileges' "$work/lintian.log" || true
rm -rf "$work"
