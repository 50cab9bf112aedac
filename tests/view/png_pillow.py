#!/usr/bin/env python3
"""tilvarex-view's PNGs, decoded by Pillow: each pixel holds the widened colour of its palette word
(v << 3 | v >> 2 for each 5-bit channel), scaled as asked, for pictures converted by tilvarex.

Usage: png_pillow.py TILVAREX TILVAREX_VIEW WORK_DIRECTORY
"""
import os
import subprocess
import sys

from PIL import Image


def widen(v):
    return (v << 3) | (v >> 2)


def main():
    tilvarex, view, work = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(work, exist_ok=True)
    failures = passed = 0
    for width, height, colours in ((1, 1, 2), (7, 5, 16), (37, 23, 256)):
        im = Image.new("RGB", (width, height))
        for y in range(height):
            for x in range(width):
                i = (x * 7 + y * 13) % colours
                im.putpixel((x, y), ((i * 37) % 256, (i * 91 + 40) % 256, (255 - i * 5) % 256))
        im.convert("P", palette=Image.ADAPTIVE, colors=colours).save(os.path.join(work, "pic.bmp"))
        subprocess.run([tilvarex, "pic"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "pic.0"), "rb") as f:
            data = f.read()
        words = [int.from_bytes(data[4 + 2 * i:6 + 2 * i], "big") for i in range(256)]
        pixels = data[516:]
        for scale in (1, 3):
            subprocess.run([view, "--scale", str(scale), "-o", "pic.png", "pic.0"], cwd=work, check=True)
            png = Image.open(os.path.join(work, "pic.png")).convert("RGB")
            ok = png.size == (width * scale, height * scale)
            for y in range(png.size[1]) if ok else []:
                for x in range(png.size[0]):
                    w = words[pixels[(y // scale) * width + x // scale]]
                    if png.getpixel((x, y)) != (widen(w & 31), widen(w >> 5 & 31), widen(w >> 10 & 31)):
                        ok = False
                        break
            print(f"{width} x {height}, scale {scale}: {'ok' if ok else 'WRONG'}")
            passed += ok
            failures += not ok
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
