#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds.
# Usage: tools/setup.sh [preset [target...]]   every list in tools/packages/, then the preset
#                                              (default: release), all of it or the targets given
#        tools/setup.sh --run target...        tools/packages/run.txt only, then the targets in
#                                              build/run: the release build without the tests
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--run" ]; then
  # Configuring the tests would want their packages too; a build directory of its own keeps
  # build/release's tests in place.
  lists=("$root/tools/packages/run.txt")
  configure=(cmake --preset release -B "$root/build/run" -DQX40_BUILD_TESTS=OFF \
             -DQX40_BUILD_READER=OFF -DQX40_BUILD_EXPORTER=OFF -DQX40_BUILD_MQTT=OFF)
  build=(cmake --build "$root/build/run")
else
  preset="${1:-release}"
  lists=("$root"/tools/packages/*.txt)
  configure=(cmake --preset "$preset")
  build=(cmake --build --preset "$preset")
fi
targets=("${@:2}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}")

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
"${configure[@]}" >/dev/null
if [ "${#targets[@]}" -gt 0 ]; then build+=(--target "${targets[@]}"); fi
"${build[@]}"
