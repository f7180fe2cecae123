#!/usr/bin/env bash
# Sets up what is missing, builds, starts the bundled module simulator and
# opens the monitor against it; the simulator stops when the window closes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-monitor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run this from a desktop session, or under a virtual one, e.g.: xvfb-run -a $0" >&2
  exit 1
fi

"$root/tools/setup.sh" release

"$build/tools/module-sim/qx40-sim" --bind 127.0.0.1 --port 9696 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

"$build/app/qx40-monitor"
