#!/usr/bin/env bash
# Checks that the committed pictures are what resources/draw-images.sh draws, so that the icons
# at every size and the logos come from the one drawing. Exit 77 (skipped) without the drawing
# tool.
# Usage: check-images.sh RESOURCES_DIR
set -euo pipefail
resources="$1"
if ! command -v rsvg-convert >/dev/null; then
  echo "SKIPPED: rsvg-convert is not installed (Debian package librsvg2-bin)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$resources/draw-images.sh" "$work"
status=0
for drawn in "$work"/*; do
  name="$(basename "$drawn")"
  cmp -s "$drawn" "$resources/$name" || {
    echo "resources/$name is not what draw-images.sh draws; run it and commit the result" >&2
    status=1
  }
done
exit "$status"
