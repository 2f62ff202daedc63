#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from the build folder, unpacked
# with dpkg-deb -x into a temporary folder, and played headless from another folder
# with no options at all, finding its data and soundtrack from where it was unpacked.
#   deb_package_test.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb="$work/out/tusk_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $(basename "$deb")"; }

# What it says it is, and what it needs.
[ "$(dpkg-deb -f "$deb" Package)" = tusk ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libsdl2 libopenmpt libpng; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/tusk usr/bin/tusk-vol usr/share/tusk/tusk.vol usr/share/tusk/tusk.xm \
  usr/share/man/man1/tusk.1.gz usr/share/man/man1/tusk-vol.1.gz; do
  [ -s "$work/root/$file" ] || fail "the package lacks $file"
done
# The manual pages are the programs' own help (read whole: no early-closed pipe).
tusk_page="$(zcat "$work/root/usr/share/man/man1/tusk.1.gz")"
[[ "$tusk_page" == *'\-\-data'* ]] || fail "tusk.1 lacks the options"
tusk_vol_page="$(zcat "$work/root/usr/share/man/man1/tusk-vol.1.gz")"
[[ "$tusk_vol_page" == *'Usage: tusk\-vol extract'* ]] || fail "tusk-vol.1 lacks the commands' help"

# The default data it carries is a sound volume.
"$work/root/usr/bin/tusk-vol" check "$work/root/usr/share/tusk/tusk.vol" >/dev/null || fail "tusk-vol check"

# Played from a folder of its own, with no options, no display and no terminal: the
# whole show, headless, with the music player present.
mkdir "$work/elsewhere"
status=0
(cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tusk" >"$work/out.txt" 2>"$work/err.txt") ||
  status=$?
[ "$status" = 0 ] || { cat "$work/err.txt" >&2; fail "tusk ended with status $status"; }
printf 'Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .' >"$work/expected.txt"
cmp -s "$work/out.txt" "$work/expected.txt" || { od -c "$work/out.txt" | head >&2; fail "standard output"; }
[ "$(cat "$work/err.txt")" = "tusk: no window system found; playing headless" ] ||
  { cat "$work/err.txt" >&2; fail "standard error"; }
echo "tusk_${version} unpacked and played"
