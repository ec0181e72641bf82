# Sourced by scripts/test.sh and scripts/bench.sh: start_pg starts a throwaway PostgreSQL
# server on loopback (trust login as "corvane", fsync off; room for the connections of two
# suites at once: a signing test reads through a connection per question and the approval
# load test runs eight workstations) and exports CORVANE_TEST_PG and
# CORVANE_TEST_PG_USER for it; stop_pg stops it and removes its folder. start_pg sets an
# EXIT trap that calls stop_pg. The port is CORVANE_PG_PORT (55432 when unset), or the next
# free one after it.

start_pg() {
  pgbin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
  pgdir="$(mktemp -d /tmp/corvane-pg.XXXXXX)"
  pgport="${CORVANE_PG_PORT:-55432}"
  chown postgres "$pgdir" 2>/dev/null || true
  trap stop_pg EXIT
  as_pg "$pgbin/initdb" -D "$pgdir/data" -U corvane --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  # Another run on this machine may hold the port: take the next free one.
  local attempt
  for attempt in $(seq 1 20); do
    if as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
      -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pgdir -c fsync=off -c max_connections=250" \
      start >/dev/null; then
      break
    fi
    [ "$attempt" -lt 20 ] || { cat "$pgdir/log" >&2; exit 1; }
    pgport=$((pgport + 1))
  done
  export CORVANE_TEST_PG="postgres://127.0.0.1:$pgport"
  export CORVANE_TEST_PG_USER=corvane
}

stop_pg() {
  [ -n "${pgdir:-}" ] || return 0
  as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
  pgdir=""
}

# The server refuses to run as root: as root it runs as the postgres user.
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
