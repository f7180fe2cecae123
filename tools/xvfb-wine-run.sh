#!/usr/bin/env bash
# Runs one Windows program under Wine on an X server of its own: starts Xvfb on a free display,
# runs the program in PREFIX (made first when new, with Wine's virtual desktop of 1600 x 1200, so
# that every window has Wine's own frame and the desktop has a known size), then ends the
# prefix's Wine processes and the X server, each by its own id, and exits with the program's
# status.
# Usage: tools/xvfb-wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$(realpath -m "$1")"
shift

displays="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displays" 2>/dev/null &
xvfb=$!
stop() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$displays"
}
trap stop EXIT
# Xvfb writes the display number once it takes connections.
for _ in $(seq 200); do
  [ -s "$displays" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "xvfb-wine-run: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$displays" ] || { echo "xvfb-wine-run: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displays")"

mkdir -p "$prefix"
# Under a lock of its own: wine-run.sh takes the prefix's.
(
  flock 9
  if [ ! -f "$prefix/.desktop" ]; then
    timeout 300 "$root/tools/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\Explorer' \
      /v Desktop /d Default /f </dev/null >/dev/null 2>&1 9<&-
    timeout 60 "$root/tools/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\Explorer\Desktops' \
      /v Default /d 1600x1200 /f </dev/null >/dev/null 2>&1 9<&-
    touch "$prefix/.desktop"
  fi
) 9>"$prefix/.desktop-lock"

status=0
"$root/tools/wine-run.sh" "$prefix" "$@" || status=$?
exit "$status"
