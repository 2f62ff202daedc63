#!/usr/bin/env bash
# Configures and builds into build/ (or $TUSK_BUILD_DIR); arguments go to cmake's
# configuration. TUSK_BUILD_TARGETS="A B" builds those targets alone (else everything).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TUSK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUSK_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
targets=()
for target in ${TUSK_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
