#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite: the format check, the run
# command in a bare Debian root, a bounded fuzzing run, the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the suite on the release build, then the portable suites
# cross-built for Windows and run under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh" release
"$root/tools/check-format.sh"
"$root/tools/check-bare-root.sh"
"$root/tools/run-fuzz.sh"
"$root/tools/run-sanitizers.sh"
cd "$root"
QT_QPA_PLATFORM=offscreen ctest --preset release -j "$(nproc)"
"$root/tools/run-windows-tests.sh"
