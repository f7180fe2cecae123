#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds one preset: all of it, or
# only the targets given.
# Usage: tools/setup.sh [preset [target...]]   (default: release, every target)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-release}"
targets=("${@:2}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/tools/packages.txt")

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # A package the lists do not know yet means the lists are stale.
  for pkg in "${missing[@]}"; do
    if ! apt-cache show "$pkg" >/dev/null 2>&1; then
      as_root apt-get update -q
      break
    fi
  done
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

cd "$root"
cmake --preset "$preset" >/dev/null
build=(cmake --build --preset "$preset")
if [ "${#targets[@]}" -gt 0 ]; then build+=(--target "${targets[@]}"); fi
"${build[@]}"
