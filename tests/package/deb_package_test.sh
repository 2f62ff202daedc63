#!/usr/bin/env bash
# The Debian package as a user and a desktop get it: made with CPack from the build
# folder, with the documents Debian asks for (lintian finds no error, where it is
# installed), a menu entry (desktop-file-validate, where installed) and its icon;
# unpacked with dpkg-deb -x into a temporary folder and played headless from another
# folder with no options at all, finding its data and soundtrack from where it was
# unpacked; opening its window from the menu entry's command (where Xvfb and xdotool
# are installed); and installed, removed and purged by dpkg in a root of its own,
# leaving nothing behind.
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

[ "$(dpkg-deb -f "$deb" Recommends)" = "console-data | unifont" ] || fail "Recommends: the text screen's font"

dpkg-deb -x "$deb" "$work/root"
icons=()
for size in 16 22 24 32 48 64 128 256; do icons+=("usr/share/icons/hicolor/${size}x${size}/apps/tusk.png"); done
for file in usr/bin/tusk usr/bin/tusk-vol usr/share/tusk/tusk.vol usr/share/tusk/tusk.xm \
  usr/share/man/man1/tusk.1.gz usr/share/man/man1/tusk-vol.1.gz usr/share/applications/tusk.desktop \
  usr/share/doc/tusk/copyright usr/share/doc/tusk/changelog.gz "${icons[@]}"; do
  [ -s "$work/root/$file" ] || fail "the package lacks $file"
done

# Each icon is a PNG of the size its folder names (the width and height in its header).
for icon in "${icons[@]}"; do
  size="${icon#usr/share/icons/hicolor/}"
  size="${size%%x*}"
  header="$(od -An -tx1 -j16 -N8 "$work/root/$icon" | tr -d ' \n')"
  [ "$header" = "$(printf '%08x%08x' "$size" "$size")" ] || fail "$icon is not ${size} x ${size}: $header"
done

# The menu entry opens the program of the package, with the package's icon.
entry="$work/root/usr/share/applications/tusk.desktop"
grep -qx 'Exec=tusk' "$entry" || fail "the menu entry does not run tusk"
grep -qx 'Icon=tusk' "$entry" || fail "the menu entry does not show the icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate finds fault with the menu entry"
fi

# The copyright is machine-readable; the changelog's latest entry is this version.
head -1 "$work/root/usr/share/doc/tusk/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' || fail "copyright format"
[ "$(zcat "$work/root/usr/share/doc/tusk/changelog.gz" | head -1)" = "tusk (${version}) unstable; urgency=medium" ] ||
  fail "the changelog's latest entry is not ${version}"

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian finds errors"; }
fi
# The manual pages are the programs' own help (read whole: no early-closed pipe).
tusk_page="$(zcat "$work/root/usr/share/man/man1/tusk.1.gz")"
[[ "$tusk_page" == *'\-\-data'* ]] || fail "tusk.1 lacks the options"
[[ "$tusk_page" == *'Keys in the window: F11'*'Escape'*'Ctrl+Q'* ]] || fail "tusk.1 lacks the window's keys"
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
# From the menu: its command, run as a desktop runs it (from the home folder, the
# package's programs on the PATH), opens the show's window.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  # The server picks a free display and says its number.
  mkfifo "$work/display"
  exec {displayfd}<>"$work/display"
  Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  server=$!
  until read -r -t 0.1 -u "$displayfd" number; do
    kill -0 "$server" 2>/dev/null || fail "Xvfb did not start"
  done
  command="$(sed -n 's/^Exec=//p' "$entry")"
  mkdir "$work/home"
  (cd "$work/home" && DISPLAY=":$number" SDL_AUDIODRIVER=dummy PATH="$work/root/usr/bin:$PATH" exec $command \
    >"$work/menu.out" 2>"$work/menu.err") &
  show=$!
  # However long a busy machine takes: until the window is there or the program ends.
  until DISPLAY=":$number" xdotool search --name '^tusk$' >/dev/null 2>&1; do
    kill -0 "$show" 2>/dev/null || { cat "$work/menu.err" >&2; kill "$server"; fail "no window from the menu"; }
    sleep 0.05
  done
  kill "$show"
  wait "$show" 2>/dev/null || true
  kill "$server"
  wait "$server" 2>/dev/null || true
fi

# Installed, removed and purged by dpkg, in a root of its own: every file is the
# package's, and nothing is left behind.
system="$work/system"
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates" "$system/var/lib/dpkg/triggers"
touch "$system/var/lib/dpkg/status" "$system/var/lib/dpkg/available"
install_with_dpkg() { dpkg --root="$system" --force-not-root --force-depends --force-script-chrootless "$@" >/dev/null; }
install_with_dpkg --install "$deb" || fail "dpkg cannot install it"
[ -x "$system/usr/bin/tusk" ] || fail "dpkg did not install tusk"
[ "$(cd "$system" && find usr -type f | sort)" = "$(cd "$work/root" && find usr -type f | sort)" ] ||
  fail "dpkg installed other files than the package holds"
install_with_dpkg --remove tusk || fail "dpkg cannot remove it"
install_with_dpkg --purge tusk || fail "dpkg cannot purge it"
left="$(cd "$system" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
  -not -path './var/lib/dpkg/*')"
[ -z "$left" ] || fail "purged, it leaves behind: $left"
kept="$(cd "$system/var/lib/dpkg/info" && find . -name 'tusk.*')"
[ -z "$kept" ] || fail "purged, dpkg still keeps: $kept"
status="$(dpkg-query --admindir="$system/var/lib/dpkg" -W -f='${Status}' tusk 2>/dev/null || true)"
[ -z "$status" ] || [[ "$status" == *" not-installed" ]] || fail "purged, dpkg says tusk is $status"

echo "tusk_${version} unpacked, played, opened from the menu, installed, removed and purged"
