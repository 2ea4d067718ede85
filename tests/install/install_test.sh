#!/bin/sh
# Installs the program into a scratch folder and checks the installed copy:
#   install_test.sh <build folder> <source folder>
# the tree (program, menu entry, icons, software-centre data, the starting
# DATA folder with every table of the schema), then two starts of the
# installed program with a fresh home and its own folder read-only: the
# first makes the user's DATA folder from the starting one and reaches the
# login window, the second finds it and copies nothing.  Where cpack and
# lintian are installed it builds the Debian package and has lintian check
# it.  Exit 77 (skipped) when a checking tool is missing.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/keystead-install.XXXXXX")
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
prefix="$root/usr"
# What the program writes into its tree later is newer than this.
touch "$scratch/installed.stamp"

# The tree.
[ -x "$prefix/bin/keystead" ] || fail "no program at bin/keystead"
desktop-file-validate "$prefix/share/applications/keystead.desktop" || fail "the desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/keystead.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log" >&2; fail "the AppStream data"; }
[ -f "$prefix/share/icons/hicolor/scalable/apps/keystead.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/keystead.png" ] || fail "no ${size}-pixel icon"
done
[ -f "$prefix/share/man/man1/keystead.1.gz" ] || fail "no manual page"
[ -f "$prefix/share/doc/keystead/copyright" ] || fail "no copyright file"
[ -d "$prefix/share/keystead/forms/images" ] || fail "no window pictures"
starting="$prefix/share/keystead/Data"
tables=$(sed -n 's/^CREATE TABLE IF NOT EXISTS "\([^"]*\)".*/\1/p' "$source/resources/schema/tables.sql")
[ -n "$tables" ] || fail "no table found in the schema"
count=0
for t in $tables; do
  [ -f "$starting/$t.dat" ] || fail "the starting DATA folder lacks table $t"
  count=$((count + 1))
done
echo "The installed tree is complete: $count tables in the starting DATA folder."

# Two starts of the installed copy, its folders read-only as a package
# leaves them.
chmod -R a-w "$prefix"
home="$scratch/home"
mkdir -p "$home"
start() {
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen TMPDIR="$scratch" \
    timeout 120 "$prefix/bin/keystead" --check-start >"$scratch/start.out" 2>"$scratch/start.err" ||
    { cat "$scratch/start.out" "$scratch/start.err" >&2; fail "the installed program did not start"; }
  grep -q "the login window is shown" "$scratch/start.out" ||
    { cat "$scratch/start.out" "$scratch/start.err" >&2; fail "the login window was not reached"; }
}
own="$home/.local/share/keystead/Data"
start
[ -f "$own/Administration.dat" ] || fail "the first start made no DATA folder in $own"
for t in $tables; do
  [ -f "$own/$t.dat" ] || fail "the user's DATA folder lacks table $t"
done
[ ! -e "$own.partial" ] || fail "a partial copy was left"
written=$(find "$prefix" -newer "$scratch/installed.stamp" -print -quit)
[ -z "$written" ] || fail "the program wrote into its installed tree: $written"
echo "kept" >"$own/kept-by-the-user"
start
[ -f "$own/kept-by-the-user" ] || fail "the second start copied the DATA folder again"
echo "The installed program made $own at its first start and kept it at the second."

# The Debian package.
if command -v cpack >/dev/null && command -v lintian >/dev/null; then
  (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
  deb=$(ls "$scratch"/package/keystead_*_amd64.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "cpack made no keystead_<version>_amd64.deb"
  lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports an error on $(basename "$deb")"
  echo "The package $(basename "$deb") passes lintian."
else
  echo "cpack or lintian is not installed: the package was not built."
fi
