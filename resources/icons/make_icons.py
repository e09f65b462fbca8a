#!/usr/bin/env python3
"""Draws the icons (run once; the files are committed).

mainframe.png    48 x 48, 32-bit colour: a monitor with a blue screen
telvarindo.svg   the same monitor, scalable: the installed program's icon
                 for menus and software centres at any size
telvarindo.ico   the Windows program's icon (its first icon resource, the
                 one Explorer shows): the monitor at 16, 20, 24, 32, 40, 48,
                 64 and 256 pixels, drawn from the same shapes; 48 is
                 mainframe.png itself. Sizes up to 64 are 32-bit bitmaps with
                 their mask; 256 is PNG, as Windows keeps large icons.
port_open.png    13 x 13, 16 colours: a filled green disc
port_closed.png  13 x 13, 16 colours: the same disc in grey
"""
import struct
import zlib
from pathlib import Path


def png_bytes(width, height, pixel):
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
    return png


def write_png(path, width, height, pixel):
    Path(path).write_bytes(png_bytes(width, height, pixel))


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


# The pixel rectangles of monitor() as shapes on a 48 x 48 canvas, painted
# in order: ("rect", x, y, width, height, colour) or ("corner", x, y, leg,
# colour), a right triangle with its right angle at (x, y).
MONITOR_SHAPES = [
    ("rect", 3, 4, 42, 30, (64, 64, 72, 255)),       # case
    ("rect", 6, 7, 36, 24, (24, 84, 200, 255)),      # screen
    ("corner", 6, 7, 10, (90, 150, 235, 255)),       # shine
    ("rect", 20, 34, 8, 6, (110, 110, 118, 255)),    # neck
    ("rect", 12, 40, 24, 4, (110, 110, 118, 255)),   # foot
]


def monitor_svg(path):
    def hex_colour(rgba):
        return "#%02x%02x%02x" % rgba[:3]
    shapes = []
    for shape in MONITOR_SHAPES:
        if shape[0] == "rect":
            _, x, y, w, h, colour = shape
            shapes.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" '
                          f'fill="{hex_colour(colour)}"/>')
        else:
            _, x, y, leg, colour = shape
            shapes.append(f'<polygon points="{x},{y} {x + leg},{y} {x},{y + leg}" '
                          f'fill="{hex_colour(colour)}"/>')
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" '
           'viewBox="0 0 48 48">\n  ' + "\n  ".join(shapes) + "\n</svg>\n")
    Path(path).write_text(svg)


def shape_colour(u, v):
    """The colour of the canvas point (u, v): the last shape that covers it."""
    colour = (0, 0, 0, 0)
    for shape in MONITOR_SHAPES:
        if shape[0] == "rect":
            _, x, y, w, h, c = shape
            if x <= u < x + w and y <= v < y + h:
                colour = c
        else:
            _, x, y, leg, c = shape
            if u >= x and v >= y and (u - x) + (v - y) <= leg:
                colour = c
    return colour


def monitor_at(size, samples=8):
    """monitor() at another size: each pixel the mean of samples x samples
    points of the shapes (alpha-weighted, so edges fade to clear, not black)."""
    scale = 48 / size
    def pixel(x, y):
        total = [0, 0, 0, 0]
        for i in range(samples):
            for j in range(samples):
                c = shape_colour((x + (i + 0.5) / samples) * scale,
                                 (y + (j + 0.5) / samples) * scale)
                for k in range(3):
                    total[k] += c[k] * c[3]
                total[3] += c[3]
        if total[3] == 0:
            return (0, 0, 0, 0)
        alpha = total[3] / (samples * samples)
        return tuple(round(total[k] / total[3]) for k in range(3)) + (round(alpha),)
    return pixel


def ico_bitmap(size, pixel):
    """An icon image as Windows keeps small icons: a BITMAPINFOHEADER of
    twice the height, the colour rows bottom-up in BGRA, then the mask
    (1 bit a pixel, rows padded to 32 bits, set where the icon is clear)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour, mask = b"", b""
    mask_row_bytes = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            r, g, b, a = pixel(x, y)
            colour += bytes((b, g, r, a))
            bits = (bits << 1) | (a == 0)
        bits <<= mask_row_bytes * 8 - size
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + colour + mask


def write_ico(path, sizes):
    images = []
    for size in sizes:
        pixel = monitor if size == 48 else monitor_at(size, 8 if size <= 64 else 2)
        images.append(png_bytes(size, size, pixel) if size >= 256 else ico_bitmap(size, pixel))
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        ico += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    Path(path).write_bytes(ico + b"".join(images))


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
write_ico(here / "telvarindo.ico", [16, 20, 24, 32, 40, 48, 64, 256])
write_png(here / "port_open.png", 13, 13, disc((0, 192, 0, 255), (0, 128, 0, 255)))
write_png(here / "port_closed.png", 13, 13, disc((160, 160, 160, 255), (128, 128, 128, 255)))
