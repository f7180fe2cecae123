#!/usr/bin/env bash
# Installs what building and running need (tools/packages/run.txt), builds the two programs it
# starts in build/run, starts the bundled module simulator and opens the monitor against it; the
# simulator stops when the window closes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/run"

# A platform named outright (offscreen, say) needs no display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-monitor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run this from a desktop session, or under a virtual one (Debian package xvfb):" >&2
  echo "  xvfb-run -a $0" >&2
  exit 1
fi

"$root/tools/setup.sh" --run qx40-monitor qx40-sim

log="$(mktemp)"
"$build/sim/qx40-sim" --bind 127.0.0.1 --port 9696 >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$log"' EXIT

# The window is prefilled with this address: it must be our simulator that answers there.
for _ in $(seq 50); do
  grep -q "listening" "$log" && break
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "run-monitor: the module simulator did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
cat "$log"

"$build/app/qx40-monitor"
