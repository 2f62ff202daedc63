#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan/), then each
# fuzz target for a minute (scripts/fuzz.sh, in build-fuzz/). The browser build and its
# tests (scripts/web.sh test, in build-web/) run after the normal build's tests.
#   TUSK_SKIP_WEB=1        skip the browser build and its tests
#   TUSK_SKIP_SANITIZE=1   skip the sanitizer build and its tests
#   TUSK_SKIP_FUZZ=1       skip fuzzing; TUSK_FUZZ_SECONDS=N fuzzes N seconds a target
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Everything, with debug information, also in a build folder that scripts/play.sh set
# up without either.
"$root/scripts/build.sh" -DTUSK_BUILD_TESTS=ON -DTUSK_BUILD_BENCHMARKS=ON -DTUSK_BUILD_FUZZERS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG"
build="${TUSK_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

if [ "${TUSK_SKIP_WEB:-0}" != 1 ]; then
  TUSK_BUILD_DIR="$build" "$root/scripts/web.sh" test
fi

if [ "${TUSK_SKIP_SANITIZE:-0}" != 1 ]; then
  asan="${TUSK_ASAN_BUILD_DIR:-$root/build-asan}"
  # Warnings are held by the build above; sanitizer instrumentation only adds false ones.
  # -O1 compiles the instrumented code in less than half the time -O2 takes.
  TUSK_BUILD_DIR="$asan" "$root/scripts/build.sh" -DTUSK_SANITIZE=ON -DTUSK_WARNINGS_AS_ERRORS=OFF \
    -DTUSK_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g"
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$asan" --output-on-failure -j "$(nproc)"
fi

if [ "${TUSK_SKIP_FUZZ:-0}" != 1 ]; then
  "$root/scripts/fuzz.sh" "${TUSK_FUZZ_SECONDS:-60}"
fi
