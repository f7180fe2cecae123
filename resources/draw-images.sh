#!/usr/bin/env bash
# Redraws the program's own pictures with ImageMagick: logo.png (224 x 46, with alpha) and
# icon.png (32 x 32). The PNGs are committed; run this only to change them.
# Usage: resources/draw-images.sh [output folder]   (default: this folder)
set -euo pipefail
out="${1:-$(dirname "${BASH_SOURCE[0]}")}"

blue='#1f5f8b'
grey='#555555'
# No time stamps, so that redrawing the same picture gives the same bytes.
reproducible=(-define png:exclude-chunks=date,time +set date:create +set date:modify -strip)

# A signal trace on a rounded square: the icon, and the mark at the logo's left.
convert -size 32x32 xc:none \
  -fill "$blue" -draw 'roundrectangle 1,1 30,30 6,6' \
  -fill none -stroke white -strokewidth 2.2 -draw 'stroke-linejoin round' \
  -draw 'polyline 5,18 10,18 13,10 18,24 21,15 23,18 27,18' \
  "${reproducible[@]}" "PNG32:$out/icon.png"

convert -size 224x46 xc:none \
  -fill "$blue" -draw 'roundrectangle 3,3 42,42 8,8' \
  -fill none -stroke white -strokewidth 3 -draw 'stroke-linejoin round' \
  -draw 'polyline 9,25 16,25 20,13 27,33 31,20 34,25 37,25' \
  -stroke none -fill "$blue" -font DejaVu-Sans-Bold -pointsize 22 -draw "text 50,24 'QX-40'" \
  -fill "$grey" -font DejaVu-Sans -pointsize 15 -draw "text 51,41 'Monitor'" \
  "${reproducible[@]}" "PNG32:$out/logo.png"
