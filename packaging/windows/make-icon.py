#!/usr/bin/env python3
"""Writes the Windows icon: the small sizes as ImageMagick writes them into
an .ico (bitmaps, which every part of Windows reads), and the 256-pixel
one as the PNG it is, as Windows stores its own large icons: as a bitmap
it alone would take 256 KB in every program that carries the icon.

    make-icon.py OUT.ico SMALL.ico BIG.png
"""

import struct
import sys


def main():
    out, small, big = sys.argv[1:4]
    with open(small, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or len(data) < 6 + 16 * count:
        sys.exit(f"make-icon: {small} is no icon file")

    entries = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        entries.append(((width, height, colours, planes, bits), data[offset:offset + size]))
    with open(big, "rb") as f:
        png = f.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack_from(">II", png, 16) != (256, 256):
        sys.exit(f"make-icon: {big} is no 256 x 256 PNG")
    # Width and height 0 stand for 256.
    entries.append(((0, 0, 0, 1, 32), png))

    directory = b""
    images = b""
    first = 6 + 16 * len(entries)
    for (width, height, colours, planes, bits), image in entries:
        directory += struct.pack("<BBBBHHII", width, height, colours, 0, planes, bits, len(image), first + len(images))
        images += image
    with open(out, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(entries)) + directory + images)


if __name__ == "__main__":
    main()
