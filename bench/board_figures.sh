#!/usr/bin/env bash
# The score board's figures on this machine, with wrk, on loopback alone:
# verified submissions a second (runs recorded beforehand, each sent once,
# each re-checked by the board before it answers), board reads a second,
# the latency (p50, p99) of submissions at a set rate, and --recheck's
# entries a second; on SQLite and on PostgreSQL, with one board process
# and with two on one database.
#
#   bench/board_figures.sh [SECONDS]
#
# SECONDS (10 unless said) bounds each load; every board listens on a port
# the system gives, PostgreSQL on a Unix socket of its own
# (tests/support/postgres_server.sh). HB_BENCH_RUNS: how many distinct runs
# are recorded for the submissions (60000 unless said); HB_BENCH_RATE: the
# set rate (500 a second unless said); HB_BENCH_DATABASES and
# HB_BENCH_PROCESSES: which of them ("sqlite postgresql", "1 2" unless
# said); HB_BENCH_THREADS: the board's threads (8, its default, unless said).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-10}
runs=${HB_BENCH_RUNS:-60000}
rate=${HB_BENCH_RATE:-500}
rate_runs=$((rate * seconds * 3 / 2))
threads=4
connections=64
rate_connections=48

scripts/deps.sh bench
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF \
  -DHB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target hull-breaker-board board_replays \
  -j "$(nproc)" >/dev/null
board=$root/$build/hull-breaker-board

work=$(mktemp -d)
# The boards' state (the day codes' secret) in the run's own folder.
export XDG_STATE_HOME=$work/state
pids=()
stop_boards() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
cleanup() {
  stop_boards
  tests/support/postgres_server.sh clean "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== recording $runs + $rate_runs distinct runs" >&2
"$build/bench/board_replays" "$((runs + rate_runs))" "$work/all.jsonl"
head -n "$runs" "$work/all.jsonl" >"$work/burst.jsonl"
tail -n "$rate_runs" "$work/all.jsonl" >"$work/rate.jsonl"
rm "$work/all.jsonl"

echo "== starting PostgreSQL" >&2
pg_uri=$(tests/support/postgres_server.sh start "$work/pg")
pg_database() { # NAME: a new database, its URI
  psql -q "$pg_uri" -c "CREATE DATABASE $1" >/dev/null
  echo "${pg_uri/\/postgres\?/\/$1?}"
}

# The board's settings for the figures: the per-address limits above
# anything the load can send (all of it comes from 127.0.0.1), the rest as
# a board has them unless said.
cat >"$work/board.json" <<EOF
{
  "secret": "the secret of the board's figures",
  "submissions_per_second": 1000000000,
  "submission_burst": 1000000000,
  "connections_per_address": 4096,
  "connection_limit": 4096,
  "threads": ${HB_BENCH_THREADS:-8},
  "checks_in_flight": 64
}
EOF

ports=()
start_boards() { # LOCATION COUNT
  local i log port
  ports=()
  for ((i = 0; i < $2; i++)); do
    log=$work/board-$i.log
    "$board" --db "$1" --listen 127.0.0.1:0 --config "$work/board.json" \
      >"$log" 2>&1 &
    pids+=($!)
    port=
    for _ in $(seq 200); do
      port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9][0-9]*\).*|\1|p' "$log" | head -1)
      [[ -n "$port" ]] && break
      sleep 0.05
    done
    if [[ -z "$port" ]]; then
      echo "board_figures.sh: the board did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    ports+=("$port")
  done
}

# wrk against every board at once, each with its share of FILE's runs:
# SCRIPT FILE CONNECTIONS [RATE]; prints the summed statuses and the
# longest duration, the first board's percentiles.
load() {
  local script=$1 file=$2 conns=$3 share=$4 n=${#ports[@]} i out=()
  for ((i = 0; i < n; i++)); do
    awk -v n="$n" -v i="$i" 'NR % n == i' "$file" >"$work/share-$i.jsonl"
    env HB_BOARD_BODIES="$work/share-$i.jsonl" HB_BOARD_THREADS=$threads \
      HB_BOARD_CONNECTIONS=$conns ${share:+HB_BOARD_RATE=$((share / n))} \
      wrk -t "$threads" -c "$conns" -d "${seconds}s" --timeout 5s \
      -s "bench/$script" "http://127.0.0.1:${ports[$i]}" \
      >"$work/wrk-$i.out" 2>&1 &
    out+=($!)
  done
  for i in "${out[@]}"; do wait "$i"; done
  cat "$work"/wrk-*.out | awk '
    /^status / { status[$2] += $3 }
    /^duration_us / { if ($2 > duration) duration = $2 }
    /^p50_us / && !p50 { p50 = $2 }
    /^p99_us / && !p99 { p99 = $2 }
    END {
      for (s in status) printf "status %s %d\n", s, status[s]
      printf "duration_us %d\np50_us %d\np99_us %d\n", duration, p50, p99
    }'
  rm -f "$work"/wrk-*.out "$work"/share-*.jsonl
}

per_second() { # STATUS: that status's answers a second, from load's lines
  awk -v s="$1" '
    /^status / && $2 == s { n = $3 }
    /^duration_us / { d = $2 }
    END { printf "%.0f", d ? n * 1e6 / d : 0 }'
}
field() { awk -v f="$1" '$1 == f { print $2 }'; }
others() { # the answers not 201/200, for the record
  awk '/^status / && $2 != 200 && $2 != 201 { printf "%s×%s ", $2, $3 }'
}

printf '%-11s %-5s %10s %10s %10s %10s %12s  %s\n' database procs \
  "submit/s" "reads/s" "p50 ms" "p99 ms" "recheck/s" "other answers" \
  >"$work/table"
for database in ${HB_BENCH_DATABASES:-sqlite postgresql}; do
  for procs in ${HB_BENCH_PROCESSES:-1 2}; do
    case $database in
    sqlite) location=sqlite:$work/board-$procs.sqlite ;;
    postgresql) location=$(pg_database "board_$procs") ;;
    esac
    echo "== $database, $procs process(es)" >&2
    start_boards "$location" "$procs"
    burst=$(load board_submit.lua "$work/burst.jsonl" "$connections" "")
    reads=$(load board_read.lua /dev/null "$connections" "")
    spaced=$(load board_submit.lua "$work/rate.jsonl" "$rate_connections" "$rate")
    stop_boards
    stored=$(printf "%s\n%s\n" "$burst" "$spaced" | awk '/^status 201 / { n += $3 } END { print n + 0 }')
    started=$(date +%s%N)
    "$board" --db "$location" --config "$work/board.json" --recheck \
      >"$work/recheck.log" 2>&1 || {
      cat "$work/recheck.log" >&2
      exit 1
    }
    ended=$(date +%s%N)
    printf '%-11s %-5s %10s %10s %10.1f %10.1f %12.0f  %s\n' "$database" \
      "$procs" "$(echo "$burst" | per_second 201)" \
      "$(echo "$reads" | per_second 200)" \
      "$(echo "$spaced" | field p50_us | awk '{ print $1 / 1000 }')" \
      "$(echo "$spaced" | field p99_us | awk '{ print $1 / 1000 }')" \
      "$(awk -v n="$stored" -v ns="$((ended - started))" \
        'BEGIN { print ns ? n * 1e9 / ns : 0 }')" \
      "$(printf "%s\n%s\n" "$burst" "$spaced" | others)" >>"$work/table"
    echo "   submitted at $(echo "$spaced" | per_second 201)/s for the latency" >&2
  done
done
echo
echo "Goals: >= 2000 verified submissions/s, >= 20000 reads/s, p99 <= 25 ms at $rate submissions/s"
cat "$work/table"
