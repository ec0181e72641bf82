#!/usr/bin/env bash
# corvane-host --pdf FILE --contract ORDERNO on a demo company against the minimal Qt program
# that writes the same page with the same fonts (bench/pdf_minimal.cpp): both whole
# processes, in turns (the host first in odd runs, the yardstick first in even ones), RUNS
# times each (default 11). Prints each side's median wall time and their ratio. Runs what
# build/ holds: build corvane, corvane-host, corvane-db and corvane_pdf_minimal first
# (scripts/build.sh corvane corvane-host corvane-db corvane_pdf_minimal).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-11}"
build="$root/build"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/apps/db/corvane-db" demo "sqlite:$work/demo" >/dev/null
export QT_QPA_PLATFORM=offscreen
host() {
  "$build/apps/host/corvane-host" --server "sqlite:$work/demo" --profile general \
    --pdf "$work/host.pdf" --contract PS101E26000001 >/dev/null
}
yardstick() { "$build/bench/corvane_pdf_minimal" "$work/minimal.pdf"; }
# One untimed run each: the files and fonts in the page cache for both alike.
host
yardstick
for i in $(seq "$runs"); do
  if ((i % 2)); then order="host yardstick"; else order="yardstick host"; fi
  for side in $order; do
    t0=$(date +%s%N)
    "$side"
    t1=$(date +%s%N)
    echo "$side $(((t1 - t0) / 1000))" >>"$work/times"
  done
done
median() { grep "^$1 " "$work/times" | awk '{ print $2 }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
h="$(median host)"
y="$(median yardstick)"
awk -v h="$h" -v y="$y" -v n="$runs" 'BEGIN {
  printf "corvane-host --pdf      %8.1f ms (median of %d)\n", h / 1000, n
  printf "minimal Qt program      %8.1f ms (median of %d)\n", y / 1000, n
  printf "ratio                   %8.2f\n", h / y
}'
