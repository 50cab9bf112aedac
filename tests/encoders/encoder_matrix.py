#!/usr/bin/env python3
"""Which 256-colour bitmaps from common tools tilvarex converts: a tested matrix.

Makes pictures with real encoders (Pillow, ImageMagick, netpbm) in their default settings and in
the settings that give the one layout tilvarex takes, runs tilvarex on each, and sorts the result:

  works          the binary form holds exactly the palette and indices Pillow decodes from the file
  refused        tilvarex ends with a failure status and writes nothing
  wrong colours  tilvarex converts the file, but what it writes is not the picture

Each row's verdict must be the one in the table below (the table the README and the manual page
give). Usage: encoder_matrix.py TILVAREX [WORK_DIRECTORY]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT = 37, 23  # an odd width, so every stored row carries filler

# tool, settings as a user types them, command (IN is a PNG, PPM its netpbm form, OUT the bitmap),
# and the verdict it must get.
ROWS = [
    ("Pillow", "im.convert('P', palette=Image.ADAPTIVE).save('out.bmp')", "pillow", "works"),
    ("ImageMagick", "convert in.png -colors 256 out.bmp", "convert {IN} -colors 256 {OUT}", "wrong colours"),
    ("ImageMagick", "convert in.png -colors 256 BMP3:out.bmp", "convert {IN} -colors 256 BMP3:{OUT}", "wrong colours"),
    ("ImageMagick", "convert in.png -colors 256 -compress None out.bmp",
     "convert {IN} -colors 256 -compress None {OUT}", "wrong colours"),
    ("ImageMagick", "convert in.png -colors 256 -compress None BMP3:out.bmp",
     "convert {IN} -colors 256 -compress None BMP3:{OUT}", "works"),
    ("netpbm", "ppmtobmp in.ppm > out.bmp", "ppmtobmp {PPM} > {OUT}", "works"),
    ("netpbm", "ppmtobmp -os2 in.ppm > out.bmp", "ppmtobmp -os2 {PPM} > {OUT}", "refused"),
]


def make_source(path, colours):
    """An asymmetric picture with the given number of distinct colours."""
    im = Image.new("RGB", (WIDTH, HEIGHT))
    px = im.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            i = (x * 7 + y * 13 + (x * y) // 5) % colours
            px[x, y] = ((i * 37) % 256, (i * 91 + 40) % 256, (255 - i) % 256)
    im.save(path)


def encode(command, source, ppm, out):
    if command == "pillow":
        Image.open(source).convert("P", palette=Image.ADAPTIVE, colors=256).save(out)
        return
    subprocess.run(command.format(IN=source, PPM=ppm, OUT=out), shell=True, check=True,
                   stderr=subprocess.DEVNULL)


def expected_binary(bitmap):
    """The binary form of the picture as Pillow decodes it."""
    im = Image.open(bitmap)
    if im.mode != "P":
        return None
    palette = im.getpalette() or []
    palette = (palette + [0] * 768)[:768]
    out = bytearray()
    out += im.width.to_bytes(2, "big") + im.height.to_bytes(2, "big")
    for i in range(256):
        red, green, blue = palette[3 * i:3 * i + 3]
        out += ((blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3)).to_bytes(2, "big")
    out += bytes(im.getdata())
    return bytes(out)


def verdict(tilvarex, work, bitmap):
    name = os.path.join(work, "pic")
    for leftover in ("pic.0",):
        if os.path.exists(os.path.join(work, leftover)):
            os.remove(os.path.join(work, leftover))
    shutil.copy(bitmap, name + ".bmp")
    run = subprocess.run([tilvarex, "pic"], cwd=work, stdout=subprocess.PIPE)
    if run.returncode != 0:
        return "refused" if not os.path.exists(name + ".0") else "refused, but wrote output"
    with open(name + ".0", "rb") as f:
        converted = f.read()
    return "works" if converted == expected_binary(bitmap) else "wrong colours"


def main():
    tilvarex = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="tilvarex-encoders-")
    os.makedirs(work, exist_ok=True)
    failures = 0
    print(f"{'tool':12} {'colours':8} {'verdict':14} settings")
    for colours in (256, 20):
        source = os.path.join(work, f"source{colours}.png")
        ppm = os.path.join(work, f"source{colours}.ppm")
        make_source(source, colours)
        Image.open(source).save(ppm)
        for tool, settings, command, expected in ROWS:
            bitmap = os.path.join(work, "encoded.bmp")
            encode(command, source, ppm, bitmap)
            got = verdict(tilvarex, work, bitmap)
            mark = "" if got == expected else f"   <-- expected {expected}"
            failures += got != expected
            print(f"{tool:12} {colours:<8} {got:14} {settings}{mark}")
    print(f"{len(ROWS) * 2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
