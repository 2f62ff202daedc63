#!/usr/bin/env bash
# Installs what is missing, builds, and plays the show with the default data.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${TUSK_BUILD_DIR:-$root/build}"
exec "$build/tusk" --data "$build" "$@"
