#!/usr/bin/env bash
# The show in the browser. Installs what is missing, builds the page's data with the
# native build (build/: tusk.vol, the soundtrack rendered ahead, the text screen's
# font), builds the page with em++ into build-web/, and then:
#   scripts/web.sh          serves build-web/site at http://localhost:8000 (Ctrl+C ends)
#   scripts/web.sh build    only builds (and lists the page's files with their sizes)
#   scripts/web.sh test     runs the browser tests (headless chromium) and the wasm trace
# TUSK_BUILD_DIR and TUSK_WEB_BUILD_DIR choose other build folders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="${TUSK_BUILD_DIR:-$root/build}"
web="${TUSK_WEB_BUILD_DIR:-$root/build-web}"
what="${1:-serve}"
case "$what" in
  serve | build | test) ;;
  *) echo "usage: scripts/web.sh [serve|build|test]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"
# npm comes with node, from Debian or elsewhere; Debian's own only where there is none.
if ! command -v npm >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
# Debian's em++ runs its JavaScript optimiser with node, which finds its modules here.
export NODE_PATH=/usr/share/nodejs

# The data comes from the native build, configured as scripts/build.sh configures it.
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUSK_WARNINGS_AS_ERRORS=ON >/dev/null
fi
targets=(tusk_default_volume tusk_web_data)
[ "$what" = test ] && targets+=(tusk)  # the tests hold the page against the native program
cmake --build "$native" -j "$(nproc)" --target "${targets[@]}"

emcmake cmake -S "$root" -B "$web" -DTUSK_WEB=ON -DCMAKE_BUILD_TYPE=Release -DTUSK_WARNINGS_AS_ERRORS=ON \
  -DTUSK_NATIVE_BUILD_DIR="$native" >/dev/null
cmake --build "$web" -j "$(nproc)"

# What a static host serves, with the sizes this build gave it.
echo "The page, in $web/site:"
for file in "$web"/site/*; do
  printf '  %-14s %6s\n' "$(basename "$file")" "$(du -h --apparent-size "$file" | cut -f1)"
done

case "$what" in
  build) ;;
  test)
    # puppeteer-core drives the installed chromium; it never downloads a browser.
    tests="$root/tests/web"
    if [ ! -f "$tests/node_modules/.package-lock.json" ] || [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
      (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    ctest --test-dir "$web" --output-on-failure -j "$(nproc)"
    ;;
  serve)
    echo "Serving the show at http://localhost:8000 (Ctrl+C ends)"
    cd "$web/site"
    exec python3 -m http.server 8000 --bind 127.0.0.1
    ;;
esac
