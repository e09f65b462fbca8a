#!/usr/bin/env python3
"""Draws the icons (run once; the files are committed).

mainframe.png    48 x 48, 32-bit colour: a monitor with a blue screen
telvarindo.svg   the same monitor, scalable: the installed program's icon
                 for menus and software centres at any size
port_open.png    13 x 13, 16 colours: a filled green disc
port_closed.png  13 x 13, 16 colours: the same disc in grey
"""
import struct
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def monitor(x, y):
    clear = (0, 0, 0, 0)
    frame, screen, shine = (64, 64, 72, 255), (24, 84, 200, 255), (90, 150, 235, 255)
    stand = (110, 110, 118, 255)
    if 3 <= x <= 44 and 4 <= y <= 33:            # case
        if 6 <= x <= 41 and 7 <= y <= 30:        # screen
            return shine if (x - 6) + (y - 7) < 10 else screen
        return frame
    if 20 <= x <= 27 and 34 <= y <= 39:          # neck
        return stand
    if 12 <= x <= 35 and 40 <= y <= 43:          # foot
        return stand
    return clear


def monitor_svg(path):
    # The pixel rectangles of monitor() as shapes on a 48 x 48 canvas.
    def hex_colour(rgba):
        return "#%02x%02x%02x" % rgba[:3]
    frame, screen, shine, stand = ((64, 64, 72, 255), (24, 84, 200, 255),
                                   (90, 150, 235, 255), (110, 110, 118, 255))
    shapes = [
        f'<rect x="3" y="4" width="42" height="30" fill="{hex_colour(frame)}"/>',
        f'<rect x="6" y="7" width="36" height="24" fill="{hex_colour(screen)}"/>',
        f'<polygon points="6,7 16,7 6,17" fill="{hex_colour(shine)}"/>',
        f'<rect x="20" y="34" width="8" height="6" fill="{hex_colour(stand)}"/>',
        f'<rect x="12" y="40" width="24" height="4" fill="{hex_colour(stand)}"/>',
    ]
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" '
           'viewBox="0 0 48 48">\n  ' + "\n  ".join(shapes) + "\n</svg>\n")
    Path(path).write_text(svg)


def disc(colour, edge):
    def pixel(x, y):
        d2 = (x - 6) ** 2 + (y - 6) ** 2
        if d2 <= 20:
            return colour
        if d2 <= 36:
            return edge
        return (0, 0, 0, 0)
    return pixel


here = Path(__file__).parent
write_png(here / "mainframe.png", 48, 48, monitor)
monitor_svg(here / "telvarindo.svg")
write_png(here / "port_open.png", 13, 13, disc((0, 192, 0, 255), (0, 128, 0, 255)))
write_png(here / "port_closed.png", 13, 13, disc((160, 160, 160, 255), (128, 128, 128, 255)))
