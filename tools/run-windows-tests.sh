#!/usr/bin/env bash
# Cross-builds the device link, the readings, the simulator and their suites for Windows with
# MinGW-w64 (preset windows, build/windows) and runs the suites under Wine, in a prefix of the
# build directory's own (build/windows/wine-prefix). Needs no display; every step is bounded.
# Usage: tools/run-windows-tests.sh   (JOBS=n limits the build and the cases run at once)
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

# A program that fails to start under Wine gives no output at all, not even the test runner's
# first line. Such a case, and only such a case, is started once more; every other failure
# stands. The log says how many were started again.
jobs="${JOBS:-$(nproc)}"
testing="build/windows/Testing/Temporary"
rm -f "$testing/LastTestsFailed.log"
status=0
timeout --kill-after=10 900 ctest --preset windows -j "$jobs" || status=$?
# ctest says 8 when cases failed; anything else (a timeout, a broken build) stands as it is.
if [ "$status" -ne 8 ] || [ ! -s "$testing/LastTestsFailed.log" ]; then
  echo "run-windows-tests: no case started again"
  exit "$status"
fi
# The failed cases whose output in the log is empty.
mapfile -t silent < <(awk 'NR == FNR { failed[substr($0, index($0, ":") + 1)] = 1; next }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { reading = 1; text = ""; getline; next }
  /^<end of output>$/ { if (reading && (name in failed) && text !~ /[^[:space:]]/) print name
                        reading = 0; next }
  reading { text = text $0 }' "$testing/LastTestsFailed.log" "$testing/LastTest.log")
failed="$(wc -l <"$testing/LastTestsFailed.log")"
echo "run-windows-tests: ${#silent[@]} case(s) started again for giving no output at all:" \
  "${silent[*]:-none}"
if [ "${#silent[@]}" -gt 0 ]; then
  pattern="$(printf '%s\n' "${silent[@]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd '|')"
  again=0
  timeout --kill-after=10 300 ctest --preset windows -j "$jobs" -R "^($pattern)\$" || again=$?
  if [ "$again" -eq 0 ] && [ "${#silent[@]}" -eq "$failed" ]; then
    status=0
  fi
fi
exit "$status"
