#!/usr/bin/env python3
"""Which PNGs, GIFs and truecolour bitmaps from common tools tilvarex converts: a tested matrix.

Makes pictures of 256, 20, 16 and 2 colours and a grey one, encodes each as PNG (and as 24- and
32-bit bitmaps, and as GIF, animations among them) with real encoders (Pillow, ImageMagick,
netpbm, optipng, pngcrush, pngquant, gifsicle) in their usual settings, runs tilvarex on each in
both forms, and sorts the result (a GIF by its first frame, as Pillow decodes it):

  works    every pixel of the binary form and of the listing shows the colour word of the colour
           Pillow decodes there; an indexed PNG keeps its own indices and palette order, and a
           truecolour picture's palette lists its colours in the order they first appear
  refused  tilvarex ends with a failure status and writes nothing
  wrong    tilvarex converts the file, but what it writes is not the picture

Where Pillow reads a file differently from tilvarex's rules, the rules are the truth: a 16-bit
grey sample counts by its high byte (Pillow keeps all 16 bits). Every row must work; a row whose
tool is not installed is left out and said so.
Usage: picture_matrix.py TILVAREX [WORK_DIRECTORY]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

# The same source pictures as the bitmap matrix.
from encoder_matrix import HEIGHT, SOURCES, WIDTH, make_source


# tool, settings as a user types them, command (IN is a PNG, PPM its netpbm form, OUT the file).
ROWS = [
    ("Pillow", "im.convert('P').save('out.png')", "pillow:P"),
    ("Pillow", "im.convert('L').save('out.png')", "pillow:L"),
    ("Pillow", "im.convert('1').save('out.png')", "pillow:1"),
    ("Pillow", "im.convert('LA').save('out.png')", "pillow:LA"),
    ("Pillow", "im.convert('RGB').save('out.png')", "pillow:RGB"),
    ("Pillow", "im.convert('RGBA').save('out.png')", "pillow:RGBA"),
    ("Pillow", "16-bit grey (mode I;16) .save('out.png')", "pillow:I;16"),
    ("ImageMagick", "convert in.png PNG8:out.png", "convert {IN} PNG8:{OUT}"),
    ("ImageMagick", "convert in.png PNG24:out.png", "convert {IN} PNG24:{OUT}"),
    ("ImageMagick", "convert in.png PNG32:out.png", "convert {IN} PNG32:{OUT}"),
    ("ImageMagick", "convert in.png PNG48:out.png", "convert {IN} PNG48:{OUT}"),
    ("ImageMagick", "convert in.png PNG64:out.png", "convert {IN} PNG64:{OUT}"),
    ("ImageMagick", "convert in.png -interlace PNG out.png", "convert {IN} -interlace PNG PNG24:{OUT}"),
    ("ImageMagick", "convert in.png -colorspace Gray out.png", "convert {IN} -colorspace Gray PNG:{OUT}"),
    ("ImageMagick", "... -colorspace Gray -depth 1 -define png:bit-depth=1", "convert {IN} -colorspace Gray -depth 1 -define png:bit-depth=1 PNG:{OUT}"),
    ("ImageMagick", "... -colorspace Gray -depth 2 -define png:bit-depth=2", "convert {IN} -colorspace Gray -depth 2 -define png:bit-depth=2 PNG:{OUT}"),
    ("ImageMagick", "... -colorspace Gray -depth 4 -define png:bit-depth=4", "convert {IN} -colorspace Gray -depth 4 -define png:bit-depth=4 PNG:{OUT}"),
    ("ImageMagick", "convert in.png -type TrueColor BMP3:out.bmp", "convert {IN} -type TrueColor BMP3:{OUT}"),
    ("ImageMagick", "convert in.png -type TrueColorAlpha BMP:out.bmp", "convert {IN} -type TrueColorAlpha BMP:{OUT}"),
    ("netpbm", "pnmtopng in.ppm > out.png", "pnmtopng {PPM} > {OUT}"),
    ("netpbm", "pnmtopng -interlace in.ppm > out.png", "pnmtopng -interlace {PPM} > {OUT}"),
    ("netpbm", "pamdepth 65535 in.ppm | pnmtopng -force > out.png", "pamdepth 65535 {PPM} | pnmtopng -force > {OUT}"),
    ("netpbm", "ppmtopgm in.ppm | pamdepth 65535 | pnmtopng -force > out.png",
     "ppmtopgm {PPM} | pamdepth 65535 | pnmtopng -force > {OUT}"),
    ("netpbm", "ppmtobmp -bpp 24 in.ppm > out.bmp", "ppmtobmp -bpp 24 {PPM} > {OUT}"),
    ("optipng", "optipng -o2 out.png", "cp {IN} {OUT} && optipng -quiet -o2 {OUT}"),
    ("pngcrush", "pngcrush in.png out.png", "pngcrush -q {IN} {OUT}"),
    ("pngquant", "pngquant 256 in.png", "pngquant --force --output {OUT} 256 {IN}"),
    ("Pillow", "im.convert('P').save('out.gif')", "pillow-gif:P"),
    ("Pillow", "im.convert('RGB').save('out.gif')", "pillow-gif:RGB"),
    ("ImageMagick", "convert in.png out.gif", "convert {IN} GIF:{OUT}"),
    ("ImageMagick", "convert in.png -interlace GIF out.gif", "convert {IN} -interlace GIF GIF:{OUT}"),
    ("ImageMagick", "convert in.png ( in.png -crop 20x10+3+4 ) out.gif (two frames, the second smaller)",
     "convert {IN} \\( {IN} -crop 20x10+3+4 \\) GIF:{OUT}"),
    ("ImageMagick", "convert in.png -crop 20x10+3+4 out.gif (a first image smaller than the screen)",
     "convert {IN} -crop 20x10+3+4 GIF:{OUT}"),
    ("gifsicle", "gifsicle -O2 in.gif > out.gif", "convert {IN} GIF:- | gifsicle -O2 > {OUT}"),
    ("netpbm", "pamtogif in.ppm > out.gif", "pamtogif {PPM} > {OUT}"),
]


def encode(command, source, ppm, out):
    if command == "pillow:I;16":  # Pillow makes 16-bit grey from 8-bit only through raw bytes
        grey = Image.open(source).convert("L")
        # The high byte is the grey, the low byte anything else: only the high byte may count.
        data = b"".join((v << 8 | (255 - v)).to_bytes(2, "little") for v in grey.getdata())
        Image.frombytes("I;16", grey.size, data).save(out, format="PNG")
    elif command.startswith("pillow:"):
        Image.open(source).convert(command[len("pillow:"):]).save(out, format="PNG")
    elif command.startswith("pillow-gif:"):
        Image.open(source).convert(command[len("pillow-gif:"):]).save(out, format="GIF")
    else:
        subprocess.run(command.format(IN=source, PPM=ppm, OUT=out), shell=True, check=True,
                       stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def word(r, g, b):
    return (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)


def kind_of(path):
    """What the file is, for the table: PNG colour type, depth and interlace, or the bitmap head."""
    with open(path, "rb") as f:
        head = f.read(34)
    if head[:6] in (b"GIF87a", b"GIF89a"):
        frames = getattr(Image.open(path), "n_frames", 1)
        return f"GIF, {frames} frame" + ("s" if frames > 1 else "") + (", interlaced" if is_interlaced_gif(path) else "")
    if head[:8] == b"\x89PNG\r\n\x1a\n":
        depth, colour_type, interlace = head[24], head[25], head[28]
        return f"PNG type {colour_type}, {depth} bits" + (", Adam7" if interlace else "")
    info = struct.unpack_from("<I", head, 14)[0]
    depth, compression = struct.unpack_from("<HI", head, 28)
    return f"BMP {info}-byte head, {depth} bits" + (f", compression {compression}" if compression else "")


def is_interlaced_gif(path):
    """Whether the first image of a GIF is interlaced, from its descriptor."""
    with open(path, "rb") as f:
        data = f.read()
    at = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    return bool(data[at + 9] & 0x40)


def expected(path):
    """Every pixel's colour word as Pillow decodes the file (16-bit grey: its high byte), whether
    the file is indexed, and its indices and palette words if so."""
    im = Image.open(path)
    im.load()
    if im.mode in ("I;16", "I;16B", "I"):
        words = [word(v >> 8, v >> 8, v >> 8) for v in im.getdata()]
    else:
        words = [word(*p[:3]) for p in im.convert("RGB").getdata()]
    if im.mode == "P" and path.endswith((".png", ".gif")):
        palette = (im.getpalette() or [])[:768]
        palette += [0] * (768 - len(palette))
        return words, (bytes(im.getdata()), [word(*palette[i:i + 3]) for i in range(0, 768, 3)])
    return words, None


def verdict(tilvarex, work, path):
    name = "pic" + os.path.splitext(path)[1]
    for leftover in ("pic.0", "pic.BAS", "pic.png", "pic.bmp", "pic.gif"):
        if os.path.exists(os.path.join(work, leftover)):
            os.remove(os.path.join(work, leftover))
    shutil.copy(path, os.path.join(work, name))
    runs = [subprocess.run([tilvarex] + args + [name], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for args in ([], ["-t"])]
    if any(run.returncode != 0 for run in runs):
        wrote = any(os.path.exists(os.path.join(work, n)) for n in ("pic.0", "pic.BAS"))
        return "refused, but wrote output" if wrote else "refused"
    words, indexed = expected(path)
    with open(os.path.join(work, "pic.0"), "rb") as f:
        data = f.read()
    width, height = struct.unpack_from(">HH", data, 0)
    palette = list(struct.unpack_from(">256H", data, 4))
    indices = data[516:]
    if (width, height) != (WIDTH, HEIGHT) or len(indices) != WIDTH * HEIGHT:
        return "wrong size"
    if [palette[i] for i in indices] != words:
        return "wrong colours"
    if indexed is not None and (indices != indexed[0] or palette != indexed[1]):
        return "wrong indices"
    if indexed is None and not kind_of(path).startswith("PNG type 0") and not kind_of(path).startswith("PNG type 4"):
        seen = 0  # a built palette: its colours in the order they first appear
        for i in indices:
            if i > seen:
                return "wrong palette order"
            seen += i == seen
    with open(os.path.join(work, "pic.BAS"), encoding="ascii") as f:
        lines = [line[5:] for line in f.read().split("\n") if line.startswith("DATA ")]
    if "".join(lines[:32]) != "".join(f"{w:04X}" for w in palette) or "".join(lines[32:]) != indices.hex().upper():
        return "wrong listing"
    return "works"


def main():
    tilvarex = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="tilvarex-pictures-")
    os.makedirs(work, exist_ok=True)
    failures = passed = 0
    missing = set()
    print(f"{'tool':12} {'colours':8} {'verdict':10} {'file written':28} settings")
    for kind in SOURCES:
        source = os.path.join(work, f"source-{kind}.png")
        ppm = os.path.join(work, f"source-{kind}.ppm")
        make_source(source, kind)
        Image.open(source).save(ppm)
        for tool, settings, command in ROWS:
            program = command.split()[0].split(":")[0]
            if not command.startswith(("pillow:", "pillow-gif:")) and shutil.which(program) is None:
                missing.add(program)
                continue
            gif = "gif" in command or "GIF" in command
            out = os.path.join(work, "encoded.bmp" if "BMP" in command or "ppmtobmp" in command else
                               "encoded.gif" if gif else "encoded.png")
            if os.path.exists(out):
                os.remove(out)
            encode(command, source, ppm, out)
            got = verdict(tilvarex, work, out)
            mark = "" if got == "works" else "   <-- expected works"
            failures += got != "works"
            passed += got == "works"
            print(f"{tool:12} {kind:8} {got:10} {kind_of(out):28} {settings}{mark}")
    for program in sorted(missing):
        print(f"left out: {program} is not installed")
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
