#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing (as root, or with sudo):
#   scripts/setup.sh play [PACKAGE]...   what building and playing the show needs
#                                        (packages.txt), and the packages named
#   scripts/setup.sh                     that and what the tests, the page and the
#                                        package add (packages-test.txt)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here/packages.txt")
extra=()
case "${1:-all}" in
  play) extra=("${@:2}") ;;
  all) lists+=("$here/packages-test.txt") ;;
  *) echo "usage: scripts/setup.sh [play [PACKAGE]...]" >&2; exit 2 ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | grep -v '^#' | sed '/^\s*$/d')
wanted+=("${extra[@]}")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
