#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds.
# Usage: tools/setup.sh [preset [target...]]   every list in tools/packages/, then the preset
#                                              (default: release), all of it or the targets given
#        tools/setup.sh --run target...        tools/packages/run.txt only, then the targets in
#                                              build/run: the release build without the tests
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--run" ]; then
  # The monitor and the simulator only: every other part would want packages of its own. Each
  # option is named here, and a program option that is on and not named here fails below, so a
  # program added later stays out of this build until it is asked for. A build directory of its
  # own keeps build/release's tests in place.
  lists=("$root/tools/packages/run.txt")
  run_options=(-DQX40_BUILD_WINDOW=ON -DQX40_BUILD_SIM=ON -DQX40_BUILD_TESTS=OFF
               -DQX40_BUILD_READER=OFF -DQX40_BUILD_EXPORTER=OFF -DQX40_BUILD_MQTT=OFF
               -DQX40_BUILD_BENCH=OFF -DQX40_BUILD_FUZZ=OFF)
  configure=(cmake --preset release -B "$root/build/run" "${run_options[@]}")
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

# A failure shows CMake's own words (the package it looked for) and the lists that should have
# held it; a configure that succeeds stays quiet.
lists_named="$(printf '%s\n' "${lists[@]#"$root"/}" | paste -sd ' ')"
failed() {
  echo "setup: $1 failed; a package it needs is probably missing from $lists_named." >&2
  exit 1
}

cd "$root"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! "${configure[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  failed "configuring"
fi
if [ -n "${run_options+set}" ]; then
  # Program options that a newer CMakeLists.txt added but this build does not name.
  stray="$(sed -n 's/^\(QX40_BUILD_[A-Z_]*\):BOOL=ON$/\1/p' "$root/build/run/CMakeCache.txt" |
           grep -vxF -e QX40_BUILD_WINDOW -e QX40_BUILD_SIM || true)"
  if [ -n "$stray" ]; then
    echo "setup: the run build has $(echo $stray) on; name it OFF in tools/setup.sh --run." >&2
    exit 1
  fi
fi
if [ "${#targets[@]}" -gt 0 ]; then build+=(--target "${targets[@]}"); fi
"${build[@]}" || failed "building"
