#!/usr/bin/env bash
# Cross-builds the device link, the readings, the simulator and their suites for Windows with
# MinGW-w64 (preset windows, build/windows) and runs the suites under Wine, in a prefix of the
# build directory's own (build/windows/wine-prefix). Needs no display; every step is bounded.
# Usage: tools/run-windows-tests.sh   (JOBS=n limits the build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for program in x86_64-w64-mingw32-g++-posix wine wineserver; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "run-windows-tests: $program not found; tools/setup.sh installs tools/packages/windows.txt" >&2
    exit 1
  fi
done

cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows ${JOBS:+-j "$JOBS"}

prefix="$root/build/windows/wine-prefix"
# Wine's server and background programs of this prefix only.
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
# A new prefix takes a while to make: done first, since listing the tests has a short limit.
timeout 300 tools/wine-run.sh "$prefix"
# Now and then, with many started at once, a program fails to start under Wine (no output at
# all, in a few milliseconds); each case gets a second start, so only a case failing twice fails.
timeout --kill-after=10 900 ctest --preset windows -j "$(nproc)" --repeat until-pass:2
