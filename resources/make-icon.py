#!/usr/bin/env python3
"""Packs the program icon for Windows, qx40-monitor.ico: the sizes up to 48 as the bitmaps that
ImageMagick writes (every Windows draws those), the 256 one as PNG, as the shell takes it, which
keeps the file small. Run by draw-images.sh; needs ImageMagick's convert.
Usage: make-icon.py FOLDER   (reads FOLDER/icon-N.png and icon.png, writes FOLDER/qx40-monitor.ico)"""
import pathlib
import struct
import subprocess
import sys
import tempfile

folder = pathlib.Path(sys.argv[1])
small = [folder / name for name in ("icon-16.png", "icon-24.png", "icon.png", "icon-48.png")]
with tempfile.TemporaryDirectory() as scratch:
    bitmaps = pathlib.Path(scratch) / "small.ico"
    subprocess.run(["convert", *map(str, small), str(bitmaps)], check=True)
    data = bitmaps.read_bytes()
count = struct.unpack_from("<HHH", data)[2]
entries = []
for i in range(count):
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from(
        "<BBBBHHII", data, 6 + 16 * i)
    entries.append((width, height, colours, planes, bits, data[offset:offset + size]))
entries.append((0, 0, 0, 1, 32, (folder / "icon-256.png").read_bytes()))  # 0 stands for 256
offset = 6 + 16 * len(entries)
out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
for width, height, colours, planes, bits, image in entries:
    out += struct.pack("<BBBBHHII", width, height, colours, 0, planes, bits, len(image), offset)
    offset += len(image)
for *_, image in entries:
    out += image
(folder / "qx40-monitor.ico").write_bytes(out)
