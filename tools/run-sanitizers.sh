#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer (preset asan,
# build/asan) and runs the whole test suite on that build. Any finding fails its test.
# Usage: tools/run-sanitizers.sh   (JOBS=n limits the build; ASAN_OPTIONS/UBSAN_OPTIONS add to ours)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan ${JOBS:+-j "$JOBS"}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --preset asan -j "$(nproc)"
