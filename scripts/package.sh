#!/usr/bin/env bash
# Installs what is missing and builds the Debian package into dist/ (corvane_VERSION_ARCH.deb)
# from a build as shipped: without the test hosts' scripted answers, tests or benchmarks, with
# Debian's hardening and reproducibility flags, installed under /usr. The build folder is
# build-package/; the test command points CORVANE_PACKAGE_BUILD and CORVANE_DIST into its own
# build tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_PACKAGE_BUILD:-$root/build-package}"
dist="${CORVANE_DIST:-$root/dist}"
"$root/scripts/deps.sh"

# Debian's flags for a package: hardening (relro, now, fortify, stack protector) and the
# source folder mapped out of file names the compiler keeps.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cflags="$(flags CPPFLAGS) $(flags CXXFLAGS) -ffile-prefix-map=$root=."
ldflags="$(flags LDFLAGS)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TEST_HOOKS=OFF \
  -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$dist"
rm -f "$dist"/corvane_*.deb
(cd "$build" && cpack -G DEB -D "CPACK_OUTPUT_FILE_PREFIX=$dist" >/dev/null)
ls "$dist"/corvane_*.deb
