#!/usr/bin/env bash
# The show in the browser. Installs what is missing, builds the page's data with the
# native build (build/: tusk.vol, the soundtrack tusk.xm, the text screen's font),
# builds the page with em++ into build-web/ (with libopenmpt for its music, as
# src/web/openmpt/chiptune3 keeps it), and:
#   scripts/web.sh          serves build-web/site at http://localhost:8000 (Ctrl+C ends),
#                           compressed where the build compressed it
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
targets=(tusk_default_volume tusk_soundtrack tusk_web_data)
[ "$what" = test ] && targets+=(tusk)  # the tests hold the page against the native program
cmake --build "$native" -j "$(nproc)" --target "${targets[@]}"

emcmake cmake -S "$root" -B "$web" -DTUSK_WEB=ON -DCMAKE_BUILD_TYPE=Release -DTUSK_WARNINGS_AS_ERRORS=ON \
  -DTUSK_NATIVE_BUILD_DIR="$native" >/dev/null
cmake --build "$web" -j "$(nproc)"

# What a static host serves, with the sizes this build gave it, and compressed (the
# .br and .gz beside each file, which a server sends as they are).
echo "The page, in $web/site (bytes; Brotli; gzip):"
for file in "$web"/site/*; do
  case "$file" in *.br | *.gz) continue ;; esac
  printf '  %-16s %9s %9s %9s\n' "$(basename "$file")" "$(stat -c %s "$file")" \
    "$(stat -c %s "$file.br" 2>/dev/null || echo -)" "$(stat -c %s "$file.gz" 2>/dev/null || echo -)"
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
    exec node "$root/src/web/serve.mjs" "$web/site" 8000
    ;;
esac
