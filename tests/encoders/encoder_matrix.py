#!/usr/bin/env python3
"""Which indexed bitmaps from common tools tilvarex converts: a tested matrix.

Makes pictures of 256, 20, 16 and 2 colours and a grey one, encodes each with real encoders
(Pillow, ImageMagick, netpbm) in their default settings and the usual variants, runs tilvarex on
each in both forms, and sorts the result:

  works    the binary form and the listing hold exactly the palette and indices that Pillow
           decodes from the same file
  refused  tilvarex ends with a failure status and writes nothing
  wrong    tilvarex converts the file, but what it writes is not the picture

Every row must work. The table printed is the one the README and the manual page give, with the
layout each encoder wrote (information header size, bits per pixel, compression).
Usage: encoder_matrix.py TILVAREX [WORK_DIRECTORY]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT = 37, 23  # an odd width, so that every stored row carries filler
SOURCES = ["256", "20", "16", "2", "grey"]

# tool, settings as a user types them, command (IN is a PNG, PPM its netpbm form, OUT the bitmap).
ROWS = [
    ("Pillow", "im.convert('P', palette=Image.ADAPTIVE).save('out.bmp')", "pillow-p"),
    ("Pillow", "im.convert('1').save('out.bmp')", "pillow-1"),
    ("ImageMagick", "convert in.png -colors 256 out.bmp", "convert {IN} -colors 256 {OUT}"),
    ("ImageMagick", "convert in.png -colors 256 BMP3:out.bmp", "convert {IN} -colors 256 BMP3:{OUT}"),
    ("ImageMagick", "convert in.png -colors 256 BMP2:out.bmp", "convert {IN} -colors 256 BMP2:{OUT}"),
    ("ImageMagick", "convert in.png -colors 256 -compress None out.bmp", "convert {IN} -colors 256 -compress None {OUT}"),
    ("ImageMagick", "convert in.png -colors 256 -compress None BMP3:out.bmp", "convert {IN} -colors 256 -compress None BMP3:{OUT}"),
    ("netpbm", "ppmtobmp in.ppm > out.bmp", "ppmtobmp {PPM} > {OUT}"),
    ("netpbm", "ppmtobmp -os2 in.ppm > out.bmp", "ppmtobmp -os2 {PPM} > {OUT}"),
]


def make_source(path, kind):
    """An asymmetric picture with the given number of distinct colours, or grey levels."""
    im = Image.new("RGB", (WIDTH, HEIGHT))
    px = im.load()
    colours = 64 if kind == "grey" else int(kind)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            # Runs along each row as well as changes, so that run-length encoders use both.
            i = ((x // 3) * 7 + y * 13 + (x * y) // 5) % colours
            if kind == "grey":
                px[x, y] = (i * 4, i * 4, i * 4)
            else:
                px[x, y] = ((i * 37) % 256, (i * 91 + 40) % 256, (255 - i * 5) % 256)
    im.save(path)


def encode(command, source, ppm, out):
    if command == "pillow-p":
        Image.open(source).convert("P", palette=Image.ADAPTIVE, colors=256).save(out)
    elif command == "pillow-1":
        Image.open(source).convert("1").save(out)
    else:
        subprocess.run(command.format(IN=source, PPM=ppm, OUT=out), shell=True, check=True,
                       stderr=subprocess.DEVNULL)


def layout(bitmap):
    """The head's size, depth and compression, for the table."""
    with open(bitmap, "rb") as f:
        head = f.read(34)
    info = struct.unpack_from("<I", head, 14)[0]
    if info == 12:
        return f"{info}-byte head, {struct.unpack_from('<H', head, 24)[0]} bits"
    depth, compression = struct.unpack_from("<HI", head, 28)
    return f"{info}-byte head, {depth} bits" + {0: "", 1: ", RLE8", 2: ", RLE4"}.get(compression, f", compression {compression}")


def expected_picture(bitmap):
    """The palette (256 colour words) and the indices, as Pillow decodes the file."""
    im = Image.open(bitmap)
    im.load()
    if im.mode == "P":
        palette = (im.getpalette() or [])[:768]
        palette += [0] * (768 - len(palette))
        indices = bytes(im.getdata())
    elif im.mode == "1":  # a black and white palette, which Pillow reads as two levels
        palette = [0, 0, 0, 255, 255, 255] + [0] * 762
        indices = bytes(v // 255 for v in im.getdata())
    elif im.mode == "L":  # a palette of entry i = grey i, which Pillow reads as levels
        levels = bytes(im.getdata())
        palette = []
        for i in range(256):
            palette += [i, i, i] if i <= max(levels) else [0, 0, 0]
        indices = levels
    else:
        return None
    words = [((b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)) for r, g, b in zip(*[iter(palette)] * 3)]
    return im.width, im.height, words, indices


def binary_form(width, height, words, indices):
    out = width.to_bytes(2, "big") + height.to_bytes(2, "big")
    out += b"".join(w.to_bytes(2, "big") for w in words)
    return out + indices


def listing_holds(text, width, height, words, indices):
    """The listing's palette and pixel lines hold exactly the picture."""
    data = [line[5:] for line in text.split("\n") if line.startswith("DATA ")]
    palette = "".join(data[:32])
    if palette != "".join(f"{w:04X}" for w in words):
        return False
    lines_per_row = ((width + 3) // 4 * 4 + 15) // 16
    rows = data[32:]
    if len(rows) != lines_per_row * height:
        return False
    pixels = "".join(rows)
    return pixels == indices.hex().upper()


def verdict(tilvarex, work, bitmap):
    for leftover in ("pic.0", "pic.BAS"):
        if os.path.exists(os.path.join(work, leftover)):
            os.remove(os.path.join(work, leftover))
    shutil.copy(bitmap, os.path.join(work, "pic.bmp"))
    runs = [subprocess.run([tilvarex] + args + ["pic"], cwd=work, stdout=subprocess.PIPE) for args in ([], ["-t"])]
    if any(run.returncode != 0 for run in runs):
        wrote = any(os.path.exists(os.path.join(work, n)) for n in ("pic.0", "pic.BAS"))
        return "refused, but wrote output" if wrote else "refused"
    picture = expected_picture(bitmap)
    if picture is None:
        return "wrong (Pillow does not read it as indices)"
    with open(os.path.join(work, "pic.0"), "rb") as f:
        converted = f.read()
    with open(os.path.join(work, "pic.BAS"), encoding="ascii") as f:
        listing = f.read()
    if converted != binary_form(*picture):
        return "wrong"
    return "works" if listing_holds(listing, *picture) else "wrong listing"


def main():
    tilvarex = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="tilvarex-encoders-")
    os.makedirs(work, exist_ok=True)
    failures = passed = 0
    print(f"{'tool':12} {'colours':8} {'verdict':10} {'layout written':32} settings")
    for kind in SOURCES:
        source = os.path.join(work, f"source-{kind}.png")
        ppm = os.path.join(work, f"source-{kind}.ppm")
        make_source(source, kind)
        Image.open(source).save(ppm)
        for tool, settings, command in ROWS:
            bitmap = os.path.join(work, "encoded.bmp")
            encode(command, source, ppm, bitmap)
            got = verdict(tilvarex, work, bitmap)
            mark = "" if got == "works" else "   <-- expected works"
            failures += got != "works"
            passed += got == "works"
            print(f"{tool:12} {kind:8} {got:10} {layout(bitmap):32} {settings}{mark}")
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
