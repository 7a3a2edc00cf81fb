#!/usr/bin/python3
"""Draws the shell's icons into app/icons: the packaging sizes (a violet disc with a light open
ring on transparency, as the window icon is drawn in app/default_icon.cpp) and the 192-pixel icon
a pinned app gets when it has none of its own (the same mark on an opaque square).

Run again after changing the mark; the PNG files are kept in the repository so building needs no
image tools."""
import math
import os
import sys

from PIL import Image

VIOLET = (0x5b, 0x3d, 0xd6, 0xff)
LIGHT = (0xf4, 0xf0, 0xff, 0xff)
SUPERSAMPLE = 4


def mark(size, opaque):
    big = size * SUPERSAMPLE
    image = Image.new("RGBA", (big, big), VIOLET if opaque else (0, 0, 0, 0))
    pixels = image.load()
    centre = (big - 1) / 2.0
    scale = big / 32.0
    for y in range(big):
        for x in range(big):
            distance = math.hypot(x - centre, y - centre)
            if not opaque and distance > 15.5 * scale:
                continue
            ring = 7.0 * scale < distance < 10.0 * scale and x < centre + 6 * scale
            pixels[x, y] = LIGHT if ring else VIOLET
    return image.resize((size, size), Image.LANCZOS)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, size in [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256),
                       ("icon.png", 512)]:
        mark(size, opaque=False).save(os.path.join(folder, name), optimize=True)
    mark(192, opaque=True).save(os.path.join(folder, "app-icon-192.png"), optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..",
                                                             "app", "icons"))
