#!/usr/bin/env bash
# Configures and builds into build/ (targets given, or everything).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CORVANE_CMAKE_ARGS:-} >/dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
else
  cmake --build "$root/build" -j"$(nproc)"
fi
