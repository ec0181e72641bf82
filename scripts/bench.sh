#!/usr/bin/env bash
# Installs what is missing, builds the library benchmark, starts a throwaway PostgreSQL
# server on loopback, runs build/bench/corvane_bench on SQLite and on that server and stops
# the server again. Arguments go to the benchmark (for example
# --benchmark_filter=navigate). The moves, searches and saves run on 10,000 contracts
# (CORVANE_BENCH_CONTRACTS=100000 for another size). Takes several minutes: the start cases
# build libraries of up to 300,000 contracts on both engines; it is not part of the test
# command.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" corvane_bench

. "$root/scripts/pg.sh"
start_pg

cd "$root/build"
./bench/corvane_bench "$@"
