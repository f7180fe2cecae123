#!/usr/bin/env bash
# Checks what the two commands ask apt-get for on a machine that has none of the packages:
# tools/run-monitor.sh the run list alone, at most 12 packages; tools/setup.sh every list. Seen
# through stand-ins for dpkg-query, apt-cache, apt-get and sudo, and for cmake, which ends each
# command right after the install step, so nothing is installed, configured or built.
# Usage: check-package-lists.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
lists="$source_dir/tools/packages"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-package-lists: $*" >&2
  exit 1
}

mkdir "$work/bin"
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
stand_in dpkg-query 'exit 1'
stand_in apt-cache 'exit 0'
stand_in sudo 'exec "$@"'
stand_in apt-get "printf '%s\n' \"\$*\" >>'$work/apt-get.log'"
stand_in cmake "printf '%s\n' \"\$*\" >>'$work/cmake.log'; exit 1"

packages_of() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' "$@" | sed '/^$/d' | sort
}

words() {
  tr '\n' ' ' <<<"$1"
}

# The packages one command asks for: empty logs first, the command ended by the stand-in cmake.
asked_for() {
  : >"$work/apt-get.log"
  : >"$work/cmake.log"
  if PATH="$work/bin:$PATH" DISPLAY=:0 "$@" >"$work/output" 2>&1; then
    fail "$* went on past the stand-in cmake"
  fi
  [ -s "$work/cmake.log" ] || fail "$* stopped before configuring: $(cat "$work/output")"
  { grep -E '^install ' "$work/apt-get.log" || true; } | tr ' ' '\n' | grep -v -e '^install$' -e '^-' | sort
}

for list in "$lists"/*.txt; do
  head -n 1 "$list" | grep -qE '^# [A-Z]' || fail "$list does not start with what it is for"
done
duplicates="$(packages_of "$lists"/*.txt | uniq -d)"
[ -z "$duplicates" ] || fail "in more than one list: $(words "$duplicates")"

run="$(asked_for bash "$source_dir/tools/run-monitor.sh")"
[ "$run" = "$(packages_of "$lists/run.txt")" ] ||
  fail "run-monitor.sh asked for $(words "$run")instead of the run list"
count="$(wc -l <<<"$run")"
[ "$count" -le 12 ] || fail "run-monitor.sh asks for $count packages, more than 12"
# Configuring the tests would look for the test packages.
grep -q -- '-DQX40_BUILD_TESTS=OFF' "$work/cmake.log" ||
  fail "run-monitor.sh configures the tests: $(cat "$work/cmake.log")"

all="$(asked_for bash "$source_dir/tools/setup.sh" release)"
[ "$all" = "$(packages_of "$lists"/*.txt)" ] || fail "setup.sh release asked for $(words "$all")instead of every list"
echo "run-monitor.sh asks for $count packages; setup.sh for all $(wc -l <<<"$all")"
