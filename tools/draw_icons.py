#!/usr/bin/python3
"""Draws the shell's icons into app/icons: the packaging sizes (a violet disc with a light open
ring on transparency, as the window icon is drawn in app/default_icon.cpp) and the 192-pixel icon
a pinned app gets when it has none of its own (the same mark on an opaque square).

Also draws the launcher's own icons: its page and manifest icons into launcher/icons (the same
mark in the launcher's accent: any-purpose, maskable, monochrome, touch and badge), and its
built-in SVG icons into launcher/src/icons: one per catalogue app it knows (catalog/) and one per
tool of the maker's own (tools/).

Run again after changing a mark; the files are kept in the repository so building needs no image
tools."""
import math
import os
import sys

import launcher_icons

from PIL import Image

VIOLET = (0x5b, 0x3d, 0xd6, 0xff)
LIGHT = (0xf4, 0xf0, 0xff, 0xff)
SUPERSAMPLE = 4


def mark(size, opaque, disc=VIOLET, ring_colour=LIGHT, inset=1.0):
    """The disc with its open ring; `inset` shrinks the mark inside the square (the safe zone of a
    maskable icon), and a transparent disc colour draws the ring alone."""
    big = size * SUPERSAMPLE
    image = Image.new("RGBA", (big, big), disc if opaque else (0, 0, 0, 0))
    pixels = image.load()
    centre = (big - 1) / 2.0
    scale = big / 32.0 * inset
    for y in range(big):
        for x in range(big):
            distance = math.hypot(x - centre, y - centre)
            if not opaque and distance > 15.5 * scale:
                continue
            ring = 7.0 * scale < distance < 10.0 * scale and x < centre + 6 * scale
            pixels[x, y] = ring_colour if ring else disc
    return image.resize((size, size), Image.LANCZOS)


ACCENT = (0x3f, 0x5b, 0xd8, 0xff)
WHITE = (0xff, 0xff, 0xff, 0xff)
NONE = (0, 0, 0, 0)


def draw_launcher_pngs(folder):
    """The launcher's page and manifest icons (names without the build's content hash)."""
    os.makedirs(folder, exist_ok=True)
    icons = {
        "icon-192.png": mark(192, opaque=False, disc=ACCENT),
        "icon-512.png": mark(512, opaque=False, disc=ACCENT),
        # Maskable: opaque to the edge, the mark inside the central 80 per cent.
        "maskable-192.png": mark(192, opaque=True, disc=ACCENT, inset=0.8),
        "maskable-512.png": mark(512, opaque=True, disc=ACCENT, inset=0.8),
        # Monochrome and badge: only the shape counts, drawn in white on transparency.
        "monochrome-512.png": mark(512, opaque=False, disc=WHITE, ring_colour=NONE),
        "badge-96.png": mark(96, opaque=False, disc=WHITE, ring_colour=NONE),
        # Touch icons are shown on an opaque square.
        "touch-180.png": mark(180, opaque=True, disc=ACCENT, inset=0.9),
    }
    for name, image in icons.items():
        image.save(os.path.join(folder, name), optimize=True)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, size in [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256),
                       ("icon.png", 512)]:
        mark(size, opaque=False).save(os.path.join(folder, name), optimize=True)
    mark(192, opaque=True).save(os.path.join(folder, "app-icon-192.png"), optimize=True)


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "icons"))
    draw_launcher_pngs(os.path.join(root, "launcher", "icons"))
    launcher_icons.write_svgs(os.path.join(root, "launcher", "src", "icons"))
