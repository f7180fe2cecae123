#!/usr/bin/env bash
# Redraws the program's pictures from one drawing, the mark (a signal trace on a rounded tile):
#   icon.svg                the scalable program icon
#   icon-N.png              the icon at N x N pixels for the desktop's menus and docks;
#                           icon.png is the 32 x 32 one, which is also the window's icon
#   logo.png, logo-dark.png the window's logo (224 x 46, with alpha) for light and for dark
#                           windows: the mark with the lettering in colours that read there
#   logo@2x.png, ...        the same at twice the size for screens with a device pixel ratio of 2
#   qx40-monitor.ico        the icon of the Windows program, 16 to 48 and 256 pixels (make-icon.py)
# Needs rsvg-convert (Debian's librsvg2-bin), ImageMagick and the DejaVu fonts. The PNGs are committed, so
# the build does not need either; run this only to change them.
# Usage: resources/draw-images.sh [output folder]   (default: this folder)
set -euo pipefail
out="${1:-$(dirname "${BASH_SOURCE[0]}")}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

blue='#1f5f8b'
# Lettering: dark on light windows, light on dark ones, each at a contrast above 4.5:1.
light_window_name="$blue" light_window_word='#555555'
dark_window_name='#8ec5ee' dark_window_word='#bbbbbb'

# The mark on a 32 x 32 grid; $1 is the width of the trace.
mark() {
  cat <<EOF
  <rect x="1" y="1" width="30" height="30" rx="6" fill="$blue"/>
  <polyline points="5,18 10,18 13,10 18,24 21,15 23,18 27,18" fill="none"
            stroke="#ffffff" stroke-width="$1" stroke-linejoin="round"/>
EOF
}

# icon_svg TRACE_WIDTH
icon_svg() {
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
$(mark "$1")
</svg>
EOF
}

# logo_svg NAME_COLOUR WORD_COLOUR: the mark enlarged to a 40-pixel tile, then the lettering.
logo_svg() {
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="224" height="46" viewBox="0 0 224 46">
<g transform="translate(1.667 1.667) scale(1.3333)">
$(mark 2.2)
</g>
<text x="50" y="24" font-family="DejaVu Sans" font-weight="bold" font-size="22px"
      fill="$1">QX-40</text>
<text x="51" y="41" font-family="DejaVu Sans" font-size="15px" fill="$2">Monitor</text>
</svg>
EOF
}

icon_svg 2.2 >"$out/icon.svg"
for size in 16 22 24 32 48 64 128 256; do
  # Below 24 pixels the standard trace blurs into the tile; a bolder one keeps its shape.
  if [ "$size" -lt 24 ]; then icon_svg 3 >"$scratch/icon.svg"; else icon_svg 2.2 >"$scratch/icon.svg"; fi
  name="icon-$size.png"
  [ "$size" -eq 32 ] && name=icon.png
  rsvg-convert -w "$size" -h "$size" -o "$out/$name" "$scratch/icon.svg"
done
"$(dirname "${BASH_SOURCE[0]}")/make-icon.py" "$out"

logo_svg "$light_window_name" "$light_window_word" >"$scratch/logo.svg"
logo_svg "$dark_window_name" "$dark_window_word" >"$scratch/logo-dark.svg"
for logo in logo logo-dark; do
  rsvg-convert -o "$out/$logo.png" "$scratch/$logo.svg"
  rsvg-convert -z 2 -o "$out/$logo@2x.png" "$scratch/$logo.svg"
done
