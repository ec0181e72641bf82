#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a throwaway PostgreSQL server on
# loopback for the engine tests, runs every test and stops the server again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# The export tests drive the library through its scripted answers: a build for tests.
CORVANE_CMAKE_ARGS="${CORVANE_CMAKE_ARGS:-} -DCORVANE_TEST_HOOKS=ON" "$root/scripts/build.sh"

. "$root/scripts/pg.sh"
start_pg

cd "$root/build"
ctest --output-on-failure -j2 --timeout 600
