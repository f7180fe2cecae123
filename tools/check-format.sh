#!/usr/bin/env bash
# Fails, naming each file, when a committed C++ file differs from what the tree's .clang-format
# makes of it. tools/check-format.sh --fix rewrites them in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -P "$(nproc)" -n 16 clang-format -i
  exit 0
fi
differ="$(git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -P "$(nproc)" -I{} \
  sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh {} | sort)"
if [ -n "$differ" ]; then
  echo "check-format: these files differ from .clang-format (tools/check-format.sh --fix):" >&2
  printf '  %s\n' $differ >&2
  exit 1
fi
echo "check-format: every C++ file matches .clang-format"
