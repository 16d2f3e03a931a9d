#!/usr/bin/env bash
# A PostgreSQL server of the tests' own: its cluster in a temporary folder,
# run by an unprivileged user (nobody when called as root), reached on a
# Unix socket alone (no TCP port), the superuser "hb" trusted on that
# socket, whose folder only that user can enter.
#   postgres_server.sh start DIR   a new cluster; DIR becomes a link to its
#                                  folder, the socket in it; prints the URI
#   postgres_server.sh stop DIR    stops the server, keeps the cluster
#   postgres_server.sh resume DIR  starts the stopped server again
#   postgres_server.sh clean DIR   stops it and removes the cluster and DIR
# The URI names the maintenance database "postgres"; the tests make their
# own databases beside it.
set -euo pipefail

command=${1:?usage: postgres_server.sh start|stop|resume|clean DIR}
dir=${2:?usage: postgres_server.sh start|stop|resume|clean DIR}

bindir=${HB_POSTGRES_BINDIR:-}
if [[ -z "$bindir" ]]; then
  for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [[ -x "$candidate/initdb" ]]; then
      bindir=$candidate
      break
    fi
  done
fi
if [[ -z "$bindir" || ! -x "$bindir/pg_ctl" ]]; then
  echo "postgres_server.sh: no PostgreSQL server (scripts/deps.sh test installs postgresql-15)" >&2
  exit 1
fi

# The server refuses to run as root.
as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    HOME="$real" setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    HOME="$real" "$@"
  fi
}

# The socket's path must fit a Unix socket's 107 bytes.
if ((${#dir} > 80)); then
  echo "postgres_server.sh: $dir is too long a path for the server's socket" >&2
  exit 1
fi

real=
[[ -L "$dir" ]] && real=$(readlink "$dir")

case "$command" in
start)
  if [[ -e "$dir" || -L "$dir" ]]; then
    echo "postgres_server.sh: $dir is there already" >&2
    exit 1
  fi
  real=$(mktemp -d "${TMPDIR:-/tmp}/hb-postgres.XXXXXX")
  if [[ $(id -u) -eq 0 ]]; then
    chown nobody:nogroup "$real"
  fi
  chmod 700 "$real"
  ln -s "$real" "$dir"
  cd "$real"
  as_server "$bindir/initdb" --pgdata="$real/data" --username=hb \
    --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$real/initdb.log" 2>&1 ||
    {
      cat "$real/initdb.log" >&2
      exit 1
    }
  ;&
resume)
  [[ -n "$real" && -d "$real/data" ]] || {
    echo "postgres_server.sh: no cluster at $dir" >&2
    exit 1
  }
  cd "$real"
  if ! as_server "$bindir/pg_ctl" --pgdata="$real/data" --log="$real/server.log" \
    --wait --timeout=60 --silent \
    -o "-k $real -c listen_addresses='' -c max_connections=200" start; then
    cat "$real/server.log" >&2
    exit 1
  fi
  if [[ "$command" == start ]]; then
    echo "postgresql:///postgres?host=$dir&user=hb"
  fi
  ;;
stop)
  [[ -n "$real" ]] || exit 0
  cd "$real"
  as_server "$bindir/pg_ctl" --pgdata="$real/data" --mode=fast --wait \
    --silent stop
  ;;
clean)
  if [[ -n "$real" && -d "$real" ]]; then
    cd "$real"
    if [[ -f "$real/data/postmaster.pid" ]]; then
      as_server "$bindir/pg_ctl" --pgdata="$real/data" --mode=immediate \
        --wait --silent stop || true
    fi
    cd /
    rm -rf "$real"
  fi
  rm -f "$dir"
  ;;
*)
  echo "usage: postgres_server.sh start|stop|resume|clean DIR" >&2
  exit 2
  ;;
esac
