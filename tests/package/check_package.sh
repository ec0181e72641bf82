#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it (a build as shipped, in WORK): what it
# holds, its control fields, lintian's verdict, and the host unpacked into a temporary root,
# started on a fresh user's demo with nothing but its own files.
# Usage: check_package.sh SOURCE_DIR BUILD_DIR WORK VERSION
set -euo pipefail
root="$1" build_dir="$2" work="$3" version="$4"
major="${version%%.*}"
libdir="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

CORVANE_PACKAGE_BUILD="$work/build" CORVANE_DIST="$work/dist" "$root/scripts/package.sh" >/dev/null
debs=("$work"/dist/corvane_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"

# What it holds: the library under its full version with the soname link to it, the programs,
# their manual pages, the menu entry and its icon, the copyright and the changelog.
listing="$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
expected=(
  "./$libdir/libcorvane.so.$version"
  "./$libdir/libcorvane.so.$major -> libcorvane.so.$version"
  ./usr/bin/corvane-host
  ./usr/bin/corvane-db
  ./usr/share/man/man1/corvane-host.1.gz
  ./usr/share/man/man1/corvane-db.1.gz
  ./usr/share/applications/corvane.desktop
  ./usr/share/icons/hicolor/scalable/apps/corvane.svg
  ./usr/share/doc/corvane/copyright
  ./usr/share/doc/corvane/changelog.gz
)
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" <<<"$listing" || fail "the package lacks $entry"
done
while read -r entry; do
  case "$entry" in ./ | ./usr/*) ;; *) fail "the package installs outside /usr: $entry" ;; esac
done <<<"$listing"

# The fields a user and apt read; Qt and the engines' clients found by dpkg-shlibdeps, the
# drivers and faces named by hand.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = misc ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
depends="$(field Depends)"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6printsupport6 libsqlite3-0 \
  libpq5 libqt6sql6-sqlite libqt6sql6-psql fonts-arphic-uming fonts-arphic-ukai fonts-liberation2; do
  grep -qE "(^|[,|] *)$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

lintian_out="$(lintian --fail-on error "$deb" 2>&1)" || fail "lintian found errors"
[ -z "$lintian_out" ] || echo "$lintian_out"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/root"
dpkg-deb -x "$deb" "$tree"

# Nothing points back into the source or build trees: no file names them (debug paths, a
# compiled-in folder) and no program carries a run path.
for path in "$root" "$build_dir" "$work"; do
  if hits="$(grep -rlF -- "$path" "$tree")"; then fail "$path is named in: $hits"; fi
done
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  if readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then fail "${f#"$tree"} has a run path"; fi
done < <(find "$tree" -type f -print0)

# The library as shipped: the exports the MIS calls and no scripted answers.
exports="$(readelf --dyn-syms -W "$tree/$libdir/libcorvane.so.$version" | awk '$7 != "UND" { print $8 }')"
for name in dllmain dllbringtofront dllonscreen dlllasterror dllprintpdf dllprintpdfalone dllprintchangespdf; do
  grep -qx "$name" <<<"$exports" || fail "the library lacks the export $name"
done
! grep -qx dllscriptprompts <<<"$exports" || fail "the packaged library has the test hooks' export"
[ "$(readelf -d "$tree/$libdir/libcorvane.so.$version" | sed -nE 's/.*Library soname: \[(.*)\]/\1/p')" \
  = "libcorvane.so.$major" ] || fail "the library's soname is not libcorvane.so.$major"

# The menu entry starts the installed program and names the installed icon.
desktop="$tree/usr/share/applications/corvane.desktop"
exec_name="$(sed -nE 's/^Exec=([^ ]+).*/\1/p' "$desktop")"
icon_name="$(sed -nE 's/^Icon=(.*)/\1/p' "$desktop")"
[ -x "$tree/usr/bin/$exec_name" ] || fail "the menu entry starts '$exec_name', which is not installed"
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
  fail "the menu entry's icon '$icon_name' is not installed"

# A user of its own: HOME and the data folder empty; only the unpacked tree's library.
user_env=(env -i PATH=/usr/bin:/bin "HOME=$tmp/home" "XDG_DATA_HOME=$tmp/home/data"
  QT_QPA_PLATFORM=offscreen "LD_LIBRARY_PATH=$tree/$libdir")
mkdir -p "$tmp/home"

# Every command and option the programs list is in their manual page.
for prog in corvane-host corvane-db; do
  help="$("${user_env[@]}" "$tree/usr/bin/$prog" --help)" || fail "$prog --help failed"
  page="$(zcat "$tree/usr/share/man/man1/$prog.1.gz" | sed 's/\\-/-/g')"
  for opt in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$opt" <<<"$page" || fail "$prog's manual page lacks $opt"
  done
  for cmd in $(sed -nE 's/^  ([a-z]+) SERVER.*/\1/p' <<<"$help"); do
    grep -qE "^\.BI? $cmd( |$)" <<<"$page" || fail "$prog's manual page lacks the command $cmd"
  done
done

# The unpacked host on a fresh user: it makes the demo in the data folder, starts the module
# from the unpacked library and leaves.
if "${user_env[@]}" LD_DEBUG=files "$tree/usr/bin/corvane-host" --quit >"$tmp/host.out" 2>"$tmp/host.err"; then
  grep -qF "calling init: $tree/$libdir/libcorvane.so.$major" "$tmp/host.err" ||
    fail "the host did not load the unpacked library"
else
  fail "the unpacked host exited $?: $(grep -v '^ *[0-9]*:' "$tmp/host.err")"
fi
for db in ctr_current ctr_history pubdict miskernel; do
  [ -f "$tmp/home/data/corvane/demo/$db.db" ] || fail "no $db.db in the user's demo"
done

[ "$failures" -eq 0 ] || exit 1
echo "package ok: $deb"
