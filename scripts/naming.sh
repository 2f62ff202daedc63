#!/usr/bin/env bash
# Checks every name in the native build's C++ sources and the headers they include
# against the tree's one convention (.clang-tidy: readability-identifier-naming), from
# the build's compile database:
#   scripts/naming.sh [BUILD_DIR]      (default build/)
# Fails naming each name that breaks it. The page's sources (src/web) are compiled by
# em++ alone and are not in the native database.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "naming: no compile database in $build (configure the build first)" >&2
  exit 2
fi
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
database, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in ("src", "tools", "tests", "bench", "fuzz") and path not in seen:
        seen.add(path)
        print(path)
PY
)
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
# A clang-tidy a core, eight files each; quiet unless a name is wrong. The compiler's own
# warnings are the build's to hold (-w), not this check's.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 8 -P "$(nproc)" clang-tidy -p "$build" --quiet --extra-arg=-w >"$out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -E '(error|warning): ' "$out" | sort -u >&2 || cat "$out" >&2
  exit 1
fi
echo "naming: ${#files[@]} files, every name follows the convention"
