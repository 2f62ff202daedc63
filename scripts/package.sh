#!/usr/bin/env bash
# Installs what is missing, then builds the Debian package tusk_VERSION_ARCH.deb (both
# programs, the default data, the manual pages) into build-package/ (or
# $TUSK_PACKAGE_DIR), installed under /usr. Install it with
#   sudo apt install ./build-package/tusk_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# What playing needs, and help2man for the manual pages.
"$root/scripts/setup.sh" play help2man
build="${TUSK_PACKAGE_DIR:-$root/build-package}"
# Only what goes into the package is built: no tests, benchmarks or fuzz targets.
TUSK_BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_INSTALL_PREFIX=/usr -DTUSK_BUILD_TESTS=OFF \
  -DTUSK_BUILD_BENCHMARKS=OFF -DTUSK_BUILD_FUZZERS=OFF
(cd "$build" && cpack -G DEB -B "$build" >/dev/null)
ls "$build"/tusk_*.deb
