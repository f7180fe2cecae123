#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch folder and checks
# that it holds the program, its menu entry and icon, and that the program starts from there.
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
deb="$(ls "$work"/out/qx40-monitor_*.deb)"

depends="$(dpkg-deb -f "$deb" Depends)"
case "$depends" in
  *libqt6widgets6*) ;;
  *) echo "package does not depend on Qt Widgets: $depends" >&2; exit 1 ;;
esac

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/qx40-monitor usr/share/applications/qx40-monitor.desktop \
            usr/share/icons/hicolor/32x32/apps/qx40-monitor.png; do
  [ -e "$work/root/$file" ] || { echo "missing from the package: $file" >&2; exit 1; }
done

# The window stays open until closed, so a program still running after a few seconds has started.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$work/root/usr/bin/qx40-monitor" || status=$?
if [ "$status" -ne 124 ]; then
  echo "the packaged program ended on its own with status $status" >&2
  exit 1
fi
echo "package ok: $(basename "$deb")"
