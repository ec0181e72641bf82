#!/usr/bin/env bash
# Configures and builds into build/ (targets given, or everything). The library is built as
# shipped, without the test hosts' scripted answers, even in a build folder the test command
# used before; CORVANE_CMAKE_ARGS comes last and may turn them on (-DCORVANE_TEST_HOOKS=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TEST_HOOKS=OFF \
  ${CORVANE_CMAKE_ARGS:-} >/dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
else
  cmake --build "$root/build" -j"$(nproc)"
fi
