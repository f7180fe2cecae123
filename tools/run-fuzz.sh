#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset fuzz, build/fuzz) and runs each one for a bounded
# time on a temporary copy of its seed corpus, all at once; the reply reader's copy also gets one
# seed per case of the reader's unit test table (qx40_write_reply_seeds). Exits non-zero when a
# target crashes, leaks, hangs or allocates too much; the input that did it is kept in
# build/fuzz/crashes/.
# Usage: tools/run-fuzz.sh [seconds per target]   (default: 75; JOBS=n limits the build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-75}"

# tools/setup.sh installs clang (tools/packages/tests.txt); a fuzzing run that quietly did nothing
# would pass for one that found nothing.
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ not found; run tools/setup.sh first" >&2
  exit 1
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz ${JOBS:+-j "$JOBS"}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
crashes="$root/build/fuzz/crashes"
mkdir -p "$crashes"

# The reader's largest allocations are its 64 KiB buffer and a body's room, which grows with what
# arrived (64 KiB first, then doubling), so 1 MiB catches memory taken for a length that the
# reply only claims; the reply lines follow the body. The extraction's columns
# and lines follow the input (at most 16 KiB) only.
declare -A malloc_limit_mb=([reply_reader]=1 [reply_lines]=1 [reading_extraction]=8)

targets=(reply_reader reply_lines reading_extraction)
pids=()
for target in "${targets[@]}"; do
  cp -r "tests/fuzz/corpus/$target" "$work/$target"
  if [[ "$target" == reply_reader ]]; then
    build/fuzz/tests/fuzz/qx40_write_reply_seeds "$work/$target"
  fi
  "build/fuzz/tests/fuzz/qx40_${target}_fuzz" "$work/$target" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -malloc_limit_mb="${malloc_limit_mb[$target]}" -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/$target-" -print_final_stats=1 \
    >"$work/$target.log" 2>&1 &
  pids+=("$!")
done

status=0
for index in "${!targets[@]}"; do
  target="${targets[$index]}"
  if wait "${pids[$index]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")"
    echo "run-fuzz: $target: no fault in ${runs:-?} inputs (${seconds} s)"
  else
    tail -n 60 "$work/$target.log"
    echo "run-fuzz: $target: FAILED; the input is in $crashes/"
    status=1
  fi
done
exit "$status"
