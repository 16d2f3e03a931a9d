#!/usr/bin/env bash
# Whole-program figures from one scripted run of the real game in a real
# terminal (tmux): start-up time, bytes and write calls to the terminal
# during the title animation and in play, the bytes a step of play takes
# against the least they could be (bench/terminal_least_bytes, on the same
# game recorded), CPU share of one core in play and while waiting at a
# question, the pace ratio, the drop latency, a full repaint and peak memory.
# Then the window's, under Xvfb (see below), and its cost at three sizes.
# Then the web page's, from one
# run in headless chromium: the download, load
# to the first title frame, the CPU of the browser's processes during the
# title animation and in play, and on a phone-sized page a tap (and a key)
# to its charge on the canvas, and Lighthouse's scores (HB_WEB_FIGURES=0
# leaves them out).
#
#   bench/figures.sh [--readme] [path/to/hull-breaker]
#
# Without a path it builds the Release binary first. Needs tmux; the web
# page's figures build the page (scripts/web.sh) and need chromium and npm.
# With --readme the figures also go into README.md, between its two
# "bench/figures.sh" marks, in place of the last run's.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --readme ]]; then
  shift
  exec bench/readme_block.sh bench/figures.sh "$PWD/bench/figures.sh" "$@"
fi
binary=${1:-}
if [[ -z "$binary" ]]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
    -DHB_BUILD_BENCH=ON >/dev/null
  cmake --build build-release --target hull-breaker replay_check_bench \
    terminal_least_bytes pixel_screen_bench -j "$(nproc)" >/dev/null
  binary=build-release/hull-breaker
fi
binary=$(realpath "$binary")
# The replay check benchmark beside the program, when it was built.
check_bench=$(dirname "$binary")/bench/replay_check_bench
least_bytes=$(dirname "$binary")/bench/terminal_least_bytes
pixel_bench=$(dirname "$binary")/bench/pixel_screen_bench
command -v tmux >/dev/null || { echo "figures: tmux is needed" >&2; exit 1; }

work=$(mktemp -d)
socket="$work/tmux.sock"
bytes="$work/bytes"
tm() { tmux -S "$socket" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
screen() { tm capture-pane -p -t game 2>/dev/null || true; }
# Wait until the screen shows a text; print the time it appeared (ms).
wait_for() {
  local text=$1 limit=$(( $(now_ms) + ${2:-60000} ))
  while ! screen | grep -qF -- "$text"; do
    if (( $(now_ms) > limit )); then
      echo "figures: timed out waiting for '$text'; the screen was:" >&2
      screen >&2
      exit 1
    fi
    sleep 0.005
  done
  now_ms
}
output_bytes() { stat -c %s "$bytes" 2>/dev/null || echo 0; }
clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# The write calls the program has made so far (the kernel's count).
write_calls() { awk '/^syscw:/ {print $2}' "/proc/$pid/io"; }
# CPU share of one core over a window, in percent with two decimals.
cpu_share() { # ticks0 ticks1 ms
  awk -v a="$1" -v b="$2" -v ms="$3" -v hz="$clk_tck" \
    'BEGIN { printf "%.2f", (b - a) / hz * 1000 / ms * 100 }'
}
# The program's CPU share of one core over the next N seconds.
cpu_over() { # seconds
  local c0 t0 c1 t1
  c0=$(cpu_ticks); t0=$(now_ms)
  sleep "$1"
  c1=$(cpu_ticks); t1=$(now_ms)
  cpu_share "$c0" "$c1" $(( t1 - t0 ))
}

# The pane's shell notes the game's pid and start time, then becomes it.
# Bytes of a full repaint: the terminal made too small and then large again
# redraws everything. Arguments: a text of the screen, and how long to let
# the redraw go on after it shows.
repaint_bytes() {
  tm resize-window -t game -x 60 -y 20
  wait_for "needs an 80" >/dev/null
  local before
  before=$(output_bytes)
  tm resize-window -t game -x 80 -y 25
  wait_for "$1" >/dev/null
  sleep "$2"
  echo $(( $(output_bytes) - before ))
}

# The run is recorded, so that the least its game of play could have cost
# the terminal is counted on that very game.
tm -f /dev/null new-session -d -s game -x 80 -y 25 \
  "echo \$\$ > '$work/pid'; date +%s%N > '$work/start'; exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 '$binary' --mute --record '$work/first.replay'"
: >"$bytes"
tm pipe-pane -O -t game "cat >> '$bytes'"
for _ in $(seq 500); do [[ -s "$work/start" ]] && break; sleep 0.01; done
pid=$(cat "$work/pid")
started=$(( $(cat "$work/start") / 1000000 ))
# The first title frame writes the version line in one run; later frames
# may hide parts of it under the shading.
limit=$(( $(now_ms) + 30000 ))
until grep -q "RELEASE" "$bytes" 2>/dev/null; do
  (( $(now_ms) > limit )) && { echo "figures: no title frame" >&2; exit 1; }
  sleep 0.002
done
title_at=$(now_ms)
echo "start-up to the first title frame: $(( title_at - started )) ms"

sleep 1
b0=$(output_bytes); t0=$(now_ms); c0=$(cpu_ticks); w0=$(write_calls)
sleep 5
b1=$(output_bytes); t1=$(now_ms); c1=$(cpu_ticks); w1=$(write_calls)
echo "title animation: $(( (b1 - b0) * 1000 / (t1 - t0) )) bytes/s to the terminal in $(( (w1 - w0) * 1000 / (t1 - t0) )) writes/s, CPU $(cpu_share "$c0" "$c1" $(( t1 - t0 )))% of one core"

echo "one full repaint of the title screen: about $(repaint_bytes "Press any key" 0.05) bytes (with 50 ms of animation)"

press=$(now_ms)
tm send-keys -t game x
question_at=$(wait_for "Do you wish to see instructions")
echo "key press to the end of the title animation: $(( question_at - press )) ms"

sleep 1
echo "waiting at a question: CPU $(cpu_over 10)% of one core"

# A game of 304 steps without a charge: the pace ratio and the bytes per step.
b0=$(output_bytes); c0=$(cpu_ticks); t0=$(now_ms); w0=$(write_calls)
tm send-keys -t game n
end_at=$(wait_for "PLAY AGAIN" 120000)
c1=$(cpu_ticks); w1=$(write_calls)
# The last frame's bytes reach the capture a moment after the screen
# shows them; the question sends nothing more while it waits.
sleep 0.3
b1=$(output_bytes)
steps=304
period_ms=109.850664
awk -v wall=$(( end_at - t0 )) -v steps=$steps -v p=$period_ms \
  'BEGIN { printf "pace ratio (wall time / (steps x period)): %.4f over %d steps\n", wall / (steps * p), steps }'
play_bytes=$(( b1 - b0 ))
awk -v w=$(( w1 - w0 )) -v ms=$(( end_at - t0 )) \
  'BEGIN { printf "in play: %.1f writes/s (each frame one, a step one frame; the replay being recorded adds a few)\n", w * 1000 / ms }'
echo "in play: $(( play_bytes / steps )) bytes per step, CPU $(cpu_share "$c0" "$c1" $(( end_at - t0 )))% of one core"

echo "one full repaint of the play field: $(repaint_bytes "PLAY AGAIN" 0.5) bytes"

# Drop latency: from a down-arrow press to its charge on the screen. The
# presses are far enough apart that rows 2 and 3 are clear before each.
tm send-keys -t game y
sleep 1
charge_near_ship() { screen | sed -n 2,3p | grep -q '[°∞]'; }
worst=0
# Three presses, so that a charge slot is always free.
for _ in 1 2 3; do
  while charge_near_ship; do sleep 0.05; done
  press=$(now_ms)
  tm send-keys -t game Down
  limit=$(( press + 2000 ))
  until charge_near_ship || (( $(now_ms) > limit )); do sleep 0.002; done
  latency=$(( $(now_ms) - press ))
  (( latency > worst )) && worst=$latency
  sleep 1.2
done
echo "down-arrow press to its charge on the screen: at most $worst ms (one step period is 110 ms; includes the screen-capture poll)"

peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")
echo "peak memory (resident): $peak"
# Two breaks end the game in play, and the recording with it.
# (The first may end it already, and the pane with it.)
tm send-keys -t game C-c 2>/dev/null || true
sleep 0.3
tm send-keys -t game C-c 2>/dev/null || true
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
# The least bytes for the cells that changed in that game's frames (the
# status request each frame ends with, 4 bytes, is not among them).
if [[ -x "$least_bytes" && -s "$work/first.replay" ]]; then
  least=$("$least_bytes" "$work/first.replay" xterm-256color)
  echo "$least"
  awk -v sent="$play_bytes" -v steps=$steps -v line="$least" 'BEGIN {
    split(line, w, ": "); split(w[2], n, " "); bound = n[1]
    printf "in play: the bytes sent are %.2f x the least bound (%.1f against %.1f a step)\n", sent / steps / bound, sent / steps, bound }'
fi

# Replays: a four-pass game recorded in the terminal, a charge dropped every
# half second, then checked headless. The file's size; the check's speed,
# as whole processes and, from the benchmark, without the process.
replay="$work/game.replay"
tm new-session -d -s rec -x 80 -y 25 \
  "exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 '$binary' --mute --pace 20 --record '$replay'"
screen() { tm capture-pane -p -t rec 2>/dev/null || true; }
wait_for "Press any key" >/dev/null
tm send-keys -t rec x
wait_for "Do you wish to see instructions" >/dev/null
tm send-keys -t rec n
limit=$(( $(now_ms) + 120000 ))
until screen | grep -qF "PLAY AGAIN"; do
  (( $(now_ms) > limit )) && { echo "figures: the recorded game did not end" >&2; exit 1; }
  tm send-keys -t rec Down
  sleep 0.5
done
tm send-keys -t rec n
for _ in $(seq 500); do [[ -s "$replay" ]] && break; sleep 0.01; done
passes=$(grep -c ' pass ' "$replay")
echo "replay of a $passes-pass game with $(grep -c ' key down' "$replay") charges: $(stat -c %s "$replay") bytes, $(wc -l <"$replay") lines"
"$binary" --replay "$replay" --check >/dev/null ||
  { echo "figures: the recorded game does not check" >&2; exit 1; }
# One process at a time, so one core; --version alone is the start-up.
runs=200
t0=$(now_ms)
for _ in $(seq $runs); do "$binary" --replay "$replay" --check >/dev/null; done
t1=$(now_ms)
for _ in $(seq $runs); do "$binary" --version >/dev/null; done
t2=$(now_ms)
awk -v n=$runs -v ms=$(( t1 - t0 )) -v start=$(( t2 - t1 )) \
  'BEGIN { printf "--check of that game, one process each: %.0f games/s (%.2f ms each, of which %.2f ms is the start-up --version takes too)\n", n * 1000 / ms, ms / n, start / n }'
if [[ -x "$check_bench" ]]; then
  echo "--check without the process (replay_check_bench, one thread; 'given' is the game above):"
  HB_CHECK_REPLAY=$replay "$check_bench" --benchmark_min_time=1 2>/dev/null |
    awk '/^BM_/ { for (i = 1; i <= NF; ++i) if ($i ~ /^items_per_second=/) { sub(/items_per_second=/, "", $i); sub(/\/s$/, "", $i); print "  " $1 ": " $i " games/s" } }'
fi

# The window, under an X server of its own (Xvfb, the first free display
# from :12 on), at its default size: CPU during the title animation and in
# play, Down to its charge on the screen (the picture taken with
# ImageMagick's import), peak memory. HB_WINDOW_FIGURES=0 leaves them out.
if [[ ${HB_WINDOW_FIGURES:-1} != 0 ]]; then
  for tool in Xvfb xdotool import; do
    command -v $tool >/dev/null ||
      { echo "figures: $tool is needed (scripts/deps.sh test)" >&2; exit 1; }
  done
  echo "== the window (Xvfb, 1280 x 1024 screen)"
  for n in $(seq 12 59); do
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -displayfd 3 \
      3>"$work/xready" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 500); do
      [[ -s "$work/xready" ]] && break
      kill -0 $xvfb 2>/dev/null || break
      sleep 0.01
    done
    [[ -s "$work/xready" ]] && break
    wait $xvfb 2>/dev/null || true
  done
  [[ -s "$work/xready" ]] || { echo "figures: no X server would start" >&2; exit 1; }
  export DISPLAY=":$n"
  cleanup() { kill "$window_pid" "$xvfb" 2>/dev/null || true; tm kill-server 2>/dev/null || true; rm -rf "$work"; }
  window_pid=
  # The program started in a window with the options given, and the window
  # found: window_pid (and pid) and wid.
  open_window() {
    "$binary" --window --mute "$@" >"$work/window.out" 2>&1 &
    window_pid=$!
    pid=$window_pid
    wid=
    for _ in $(seq 500); do
      wid=$(timeout 2 xdotool search --all --pid "$window_pid" \
        --name '^HULL BREAKER$' 2>/dev/null | head -1 || true)
      [[ -n "$wid" ]] && break
      sleep 0.01
    done
    [[ -n "$wid" ]] || { echo "figures: no window" >&2; exit 1; }
  }
  # One run of the window, with the options given: CPU in the title
  # animation and in play; at the default shape also Down to its charge and
  # the peak memory. Both shapes run one after the other, so that they are
  # measured alike.
  window_run() {
    open_window "$@"
    local shape=${1:-default 4:3}
    echo "window ($shape): $(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')"
    sleep 1
    echo "  title animation: CPU $(cpu_over 5)% of one core"
    xdotool key --window "$wid" x
    sleep 1
    xdotool key --window "$wid" n
    sleep 1
    if (( $# == 0 )); then
      # Rows 2 and 3 of the 4:3 picture (y 22 to 64 of 540) hold nothing
      # but the blue background until a charge falls into them.
      charge_in_window() {
        local red
        red=$(timeout 2 import -window "$wid" -crop 720x40+0+24 +repage \
          -format '%[fx:maxima.r]' info: 2>/dev/null || echo 0)
        [[ -n "$red" && "$red" != 0 ]]
      }
      worst=0
      for _ in 1 2 3; do
        while charge_in_window; do sleep 0.05; done
        press=$(now_ms)
        xdotool key --window "$wid" Down
        limit=$(( press + 2000 ))
        until charge_in_window || (( $(now_ms) > limit )); do :; done
        latency=$(( $(now_ms) - press ))
        (( latency > worst )) && worst=$latency
        sleep 1.2
      done
      capture=$(( $(now_ms) )); charge_in_window || true
      capture=$(( $(now_ms) - capture ))
      echo "  down-arrow press to its charge in the window: at most $worst ms (one step period is 110 ms; includes the picture's capture, $capture ms each)"
    fi
    sleep 2
    echo "  in play: CPU $(cpu_over 10)% of one core"
    if (( $# == 0 )); then
      echo "  peak memory (resident): $(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")"
    fi
    xdotool key --window "$wid" ctrl+c || true
    sleep 0.3
    xdotool key --window "$wid" ctrl+c 2>/dev/null || true
    wait "$window_pid" || true
  }
  window_run
  window_run --square-pixels
  # The window's cost as its pixels grow: the title animation at three
  # sizes of the 4:3 shape (the screen smaller than the largest does not
  # matter: the program draws the whole window), each from 1 s after the
  # window takes its size for 5 s, CPU time from the scheduler's count of
  # every thread of the process.
  process_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n }'; }
  window_cost() { # width height
    open_window
    xdotool windowsize "$wid" "$1" "$2"
    sleep 1
    local n0 n1 t0 t1
    n0=$(process_ns); t0=$(date +%s%N)
    sleep 5
    n1=$(process_ns); t1=$(date +%s%N)
    local size
    size=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')
    xdotool key --window "$wid" ctrl+c || true
    sleep 0.3
    xdotool key --window "$wid" ctrl+c 2>/dev/null || true
    wait "$window_pid" || true
    awk -v a="$n0" -v b="$n1" -v ns=$(( t1 - t0 )) -v size="$size" \
      'BEGIN { printf "%s %.2f\n", size, (b - a) / ns * 100 }'
  }
  smallest=
  for size in "720 540" "1920 1440" "2880 2160"; do
    read -r shown share < <(window_cost $size)
    [[ -z "$smallest" ]] && smallest=$share
    awk -v shown="$shown" -v share="$share" -v first="$smallest" \
      'BEGIN { printf "window title animation at %s (CPU drawing): %.2f%% of one core, %.2f x the cost at 720x540\n", shown, share, share / first }'
  done
  # The drawing alone, without the X server: the title's frames through
  # the pixel screen into a window's pixels at the same three sizes.
  if [[ -x "$pixel_bench" ]]; then
    "$pixel_bench" --benchmark_min_time=1 2>/dev/null |
      awk '/^BM_TitleFrame\// {
        split($1, name, "/"); us = $4 / 1000
        if (!first) first = us
        printf "  the title frame drawn at %d x %d (pixel_screen_bench): %.0f us, %.2f x the cost at 720 x 540\n", name[2], name[2] * 3 / 4, us, us / first
      }'
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  unset DISPLAY
fi

if [[ ${HB_WEB_FIGURES:-1} != 0 ]]; then
  echo "== the web page (headless chromium, a 1024 x 800 page)"
  scripts/web.sh --build-only
  [[ -d web/node_modules/puppeteer-core && -d web/node_modules/lighthouse ]] ||
    npm ci --prefix web --no-audit --no-fund --loglevel=error
  # The reader of the canvas takes the PC font from the renderer's reference
  # tool.
  cmake -S . -B build-web-figures -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_BENCH=OFF \
    -DHB_WEB_SITE="$PWD/build-web/site" >/dev/null
  cmake --build build-web-figures --target web_reference \
    -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
  HB_WEB_SITE="$PWD/build-web/site" \
    HB_WEB_REFERENCE="$PWD/build-web-figures/tests/web_reference" \
    node web/tests/figures.mjs
  # Lighthouse's scores, the median of three runs on each preset (the test
  # command's Web.LighthouseAudit fails under 0.98).
  echo "== the web page's audit (Lighthouse, phone and desktop presets)"
  HB_WEB_SITE="$PWD/build-web/site" node web/tests/audit.mjs 0.98 || true
fi

