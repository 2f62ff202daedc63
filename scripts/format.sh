#!/usr/bin/env bash
# Formats every C++ file of the tree with clang-format and the tree's .clang-format:
#   scripts/format.sh           formats in place
#   scripts/format.sh --check   changes nothing; fails naming each file it would change
# The files are those git knows (git ls-files '*.cpp' '*.h'); generated files turn
# formatting off themselves.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  exec clang-format --dry-run -Werror "${files[@]}"
fi
exec clang-format -i "${files[@]}"
