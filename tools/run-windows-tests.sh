#!/usr/bin/env bash
# Cross-builds the device link, the readings, the monitor in Win32 controls, the simulator,
# qx40-read and their suites for Windows with MinGW-w64 (preset windows, build/windows) and runs
# the suites under Wine, in a prefix of the build directory's own (build/windows/wine-prefix).
# Needs no display: the window's tests start an X server of their own (Xvfb) and end it by its
# id. The pictures they take are kept in build/windows/artefacts. Every step is bounded.
# Usage: tools/run-windows-tests.sh   (JOBS=n limits the build and the cases run at once)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for program in x86_64-w64-mingw32-g++-posix wine wineserver Xvfb import makensis zip; do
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
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
      echo "run-windows-tests: pictures of the Windows window in $root/build/windows/artefacts"' EXIT
# A new prefix takes a while to make: done first, since listing the tests has a short limit.
timeout 300 tools/wine-run.sh "$prefix"

# Two failures are Wine's, not a case's, and only such cases are started once more:
# - a program that fails to start under Wine gives no output at all, not even the test
#   runner's first line;
# - a program that printed its verdict, [  PASSED  ], and then did not end before its timeout
#   hung in Wine's process exit (seen about once in six runs on a loaded machine).
# Every other failure stands, a case that printed [  FAILED  ] and then hung too. The log says
# how many of each were started again.
jobs="${JOBS:-$(nproc)}"
testing="build/windows/Testing/Temporary"
# ctest's summary, the one place that tells a timeout from another failure.
summary="$testing/run-windows-tests-summary.log"
mkdir -p "$testing"
rm -f "$testing/LastTestsFailed.log"
status=0
timeout --kill-after=10 900 ctest --preset windows -j "$jobs" 2>&1 | tee "$summary" || status=$?
# ctest says 8 when cases failed; anything else (a timeout, a broken build) stands as it is.
if [ "$status" -ne 8 ] || [ ! -s "$testing/LastTestsFailed.log" ]; then
  echo "run-windows-tests: no case started again"
  exit "$status"
fi
# Each failed case that Wine failed, as "silent NAME" or "hang NAME": the timed-out cases from
# the summary's last list of failures, then each case's output in LastTest.log.
mapfile -t wines < <(awk '
  FILENAME == ARGV[1] { failed[substr($0, index($0, ":") + 1)] = 1; next }
  FILENAME == ARGV[2] {
    if ($0 == "The following tests FAILED:") { delete timedOut; listing = 1; next }
    if (listing && sub(/^[[:space:]]+[0-9]+ - /, "") && sub(/ \(Timeout\)$/, "")) timedOut[$0] = 1
    next
  }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { reading = 1; text = ""; getline; next }
  /^<end of output>$/ {
    if (reading && (name in failed)) {
      if (text !~ /[^[:space:]]/) print "silent " name
      else if ((name in timedOut) && index(text, "[  PASSED  ]") && !index(text, "[  FAILED  ]"))
        print "hang " name
    }
    reading = 0; next
  }
  reading { text = text $0 "\n" }' "$testing/LastTestsFailed.log" "$summary" "$testing/LastTest.log")
silent=()
hung=()
for entry in "${wines[@]}"; do
  case "$entry" in
    silent\ *) silent+=("${entry#silent }") ;;
    hang\ *) hung+=("${entry#hang }") ;;
  esac
done
failed="$(wc -l <"$testing/LastTestsFailed.log")"
echo "run-windows-tests: ${#silent[@]} case(s) started again for giving no output at all:" \
  "${silent[*]:-none}"
echo "run-windows-tests: ${#hung[@]} case(s) started again for a Wine exit hang ([  PASSED  ]," \
  "then no end before the timeout): ${hung[*]:-none}"
again_cases=("${silent[@]}" "${hung[@]}")
if [ "${#again_cases[@]}" -gt 0 ]; then
  pattern="$(printf '%s\n' "${again_cases[@]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd '|')"
  again=0
  timeout --kill-after=10 300 ctest --preset windows -j "$jobs" -R "^($pattern)\$" || again=$?
  if [ "$again" -eq 0 ] && [ "${#again_cases[@]}" -eq "$failed" ]; then
    status=0
  fi
fi
exit "$status"
