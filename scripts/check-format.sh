#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it (the style
# is .clang-format at the root); names each file and line. Run by ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -d '' files < <(find src apps tests bench sql/sqlite -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found under $root" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
