#!/usr/bin/env bash
# Installs what playing needs that is missing (scripts/packages.txt), builds the
# programs and the default data alone, and plays the show with that data. Options go
# to tusk (scripts/play.sh --start 1:02, scripts/play.sh --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" play
build="${TUSK_BUILD_DIR:-$root/build}"
# A new build folder is set up without the tests, benchmarks and fuzz targets, whose
# packages only scripts/test.sh installs, and without debug information, which only
# slows the first build; one set up by scripts/test.sh keeps what it has.
options=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  options=(-DTUSK_BUILD_TESTS=OFF -DTUSK_BUILD_BENCHMARKS=OFF -DTUSK_BUILD_FUZZERS=OFF
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
fi
TUSK_BUILD_DIR="$build" TUSK_BUILD_TARGETS="tusk tusk-vol tusk_default_volume" "$root/scripts/build.sh" "${options[@]}"
exec "$build/tusk" --data "$build" "$@"
