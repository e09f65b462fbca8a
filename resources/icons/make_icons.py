#!/usr/bin/env python3
"""Draws the three icons as PNG files (run once; the PNGs are committed).

mainframe.png    48 x 48, 32-bit colour: a monitor with a blue screen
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
write_png(here / "port_open.png", 13, 13, disc((0, 192, 0, 255), (0, 128, 0, 255)))
write_png(here / "port_closed.png", 13, 13, disc((160, 160, 160, 255), (128, 128, 128, 255)))
