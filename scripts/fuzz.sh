#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (under ASan and UBSan) into
# build-fuzz/ (or $TUSK_FUZZ_BUILD_DIR) and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS]          every target, SECONDS each (default 60)
#   scripts/fuzz.sh SECONDS NAME...    only the named targets
# New inputs go to build-fuzz/corpus/NAME, never into the repository's seeds; a
# finding stops with a failure and leaves its input in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TUSK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTUSK_FUZZ=ON -DTUSK_SANITIZE=ON -DTUSK_BUILD_TESTS=OFF -DTUSK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for binary in "$build"/fuzz/fuzz_*; do
    [ -x "$binary" ] && names+=("$(basename "$binary" | sed 's/^fuzz_//')")
  done
fi
mkdir -p "$build/findings" "$build/logs"

run() {
  local name="$1" status=0
  mkdir -p "$build/corpus/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "$root/fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$name.status"
}

# One target a core at a time.
for name in "${names[@]}"; do
  rm -f "$build/logs/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run "$name" &
done
wait
failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$build/logs/$name.status" 2>/dev/null)" = 0 ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz $name: ${seconds}s, $runs inputs, no finding"
  else
    failed=1
    echo "fuzz $name: FINDING (log: $build/logs/$name.log)" >&2
    tail -n 40 "$build/logs/$name.log" >&2
    ls "$build/findings/$name-"* >&2 2>/dev/null || true
  fi
done
exit "$failed"
