#!/usr/bin/env python3
"""Writes sample.bmp: a 61 x 40 picture in the one bitmap layout tilvarex takes.

The layout: 14-byte file header, 40-byte information header, 256 palette entries of
blue, green, red, reserved, then 8-bit rows stored bottom-up, each padded to a multiple
of four bytes. The picture is a diagonal ramp through the palette with a large "F" on it,
so a flipped or mirrored conversion is easy to see; the width (61 pixels) leaves three
filler bytes in every stored row.
"""
import struct
import sys

WIDTH, HEIGHT = 61, 40


def palette():
    entries = []
    for i in range(256):
        red = i
        green = (i * 3) % 256
        blue = 255 - i
        entries.append(bytes((blue, green, red, 0)))
    return b"".join(entries)


def pixel(x, y):
    in_f = (8 <= x < 14 and 6 <= y < 34) or (8 <= x < 36 and 6 <= y < 12) or (8 <= x < 28 and 18 <= y < 23)
    return 255 if in_f else (x * 2 + y * 3) % 224


def main(path):
    stride = (WIDTH + 3) & ~3
    rows = b""
    for y in reversed(range(HEIGHT)):  # bottom row first
        row = bytes(pixel(x, y) for x in range(WIDTH))
        rows += row + bytes(stride - WIDTH)
    head = struct.pack("<2sIHHI", b"BM", 1078 + len(rows), 0, 0, 1078)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    with open(path, "wb") as out:
        out.write(head + info + palette() + rows)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sample.bmp")
