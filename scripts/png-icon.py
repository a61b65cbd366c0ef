#!/usr/bin/env python3
"""Packs PNG pictures, one per size, into a Windows icon file (.ico).

  png-icon.py OUTPUT.ico PICTURE.png...

Each picture stays a PNG inside the icon, as Windows has read them there
since Vista; their sizes come from their own headers (at most 256 pixels).
"""
import os
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"png-icon: {name} is not a PNG picture")
    width, height = struct.unpack(">II", data[16:24])
    if width > 256 or height > 256:
        sys.exit(f"png-icon: {name} is larger than 256 pixels")
    return width, height


def main(output, pictures):
    images = []
    for name in pictures:
        with open(name, "rb") as file:
            data = file.read()
        images.append((png_size(data, name), data))
    images.sort(key=lambda image: image[0])
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for (width, height), data in images:
        # 0 stands for 256 in the one-byte sizes.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(output + ".part", "wb") as file:
        file.write(header + entries + bodies)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    main(sys.argv[1], sys.argv[2:])
