#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a throwaway PostgreSQL server on
# loopback for the engine tests, runs every test and stops the server again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"

pgbin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
pgdir="$(mktemp -d /tmp/corvane-pg.XXXXXX)"
pgport="${CORVANE_PG_PORT:-55432}"
chown postgres "$pgdir" 2>/dev/null || true
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_pg() {
  as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
}
trap stop_pg EXIT
as_pg "$pgbin/initdb" -D "$pgdir/data" -U corvane --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
# Another test run on this machine may hold the port: take the next free one.
for attempt in $(seq 1 20); do
  if as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pgdir -c fsync=off" start >/dev/null; then
    break
  fi
  [ "$attempt" -lt 20 ] || { cat "$pgdir/log" >&2; exit 1; }
  pgport=$((pgport + 1))
done
export CORVANE_TEST_PG="postgres://127.0.0.1:$pgport"
export CORVANE_TEST_PG_USER=corvane

cd "$root/build"
ctest --output-on-failure -j2 --timeout 600
