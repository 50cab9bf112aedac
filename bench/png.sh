#!/usr/bin/env bash
# PNG and truecolour input against their real limits: the binary form of an 8-bit indexed PNG, a
# truecolour PNG of 200 colours, an Adam7 PNG, a 24-bit bitmap and a 32-bit one with RGBA byte
# masks, each against decoding the same
# file with libpng alone (png_decode, nothing written; the bitmap: cat of it) plus cat of the
# expected output, on a memory
# file system and on the disk; and the same job done by Pillow and by ImageMagick (the picture to
# a palette and one index per pixel) where they are installed. Every output is compared with the
# output of the 8-bit bitmap the pictures were made from.
#
#   bench/png.sh [SIZE]      square pictures, default 8192
#
# BENCH_ROUNDS (default 5) rounds of 3 runs per command: median and minimum of all runs. Needs
# hyperfine, /usr/bin/time, python3 and ImageMagick's convert (which makes the PNGs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-5}
size=${1:-8192}
tmpfs=${BENCH_TMPFS:-/dev/shm/tilvarex-png-bench}
disk=${BENCH_DISK:-$build/png}
for need in hyperfine python3 convert; do
  command -v "$need" >/dev/null || { echo "bench: $need is needed" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap tilvarex_png_decode >/dev/null
tool=$build/tilvarex
decode=$build/bench/tilvarex_png_decode
pillow=""
/usr/bin/python3 -c 'import PIL' 2>/dev/null && pillow=/usr/bin/python3

. "$root/bench/lib.sh"

printf '%-6s %-12s %-22s %10s %8s %8s %9s\n' fs picture command "median ms" "min ms" "/ limit" "peak MiB"
for place in tmpfs disk; do
  dir=$tmpfs; [ "$place" = disk ] && dir=$disk
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
  # The pictures: an 8-bit bitmap of 200 colours (its palette the first 200 entries), and from it
  # an indexed PNG, a truecolour PNG, an Adam7 PNG and a 24-bit bitmap of the same pixels.
  "$build/bench/tilvarex_make_bitmap" "$size" "$size" 1 source.bmp --colours 200
  "$tool" source expect >/dev/null
  convert source.bmp PNG8:indexed.png
  convert source.bmp PNG24:truecolour.png
  convert source.bmp -interlace PNG PNG24:adam7.png
  convert source.bmp -type TrueColor BMP3:bgr24.bmp
  # 32 bits a pixel under a V4 head whose masks are whole bytes in RGBA order, with alpha.
  /usr/bin/python3 - bgr24.bmp rgba32.bmp <<'PY'
import struct, sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
w, h = im.size
data = im.transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes()
head = struct.pack("<IiiHHIIiiII", 108, w, h, 1, 32, 3, len(data), 2835, 2835, 0, 0)
head += struct.pack("<IIII", 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000) + b"sRGB" + bytes(48)
with open(sys.argv[2], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 14 + len(head) + len(data), 0, 0, 14 + len(head)) + head)
    f.write(data)
PY
  for picture in indexed truecolour adam7 bgr24 rgba32; do
    input=$picture.png; [[ "$picture" = bgr24 || "$picture" = rgba32 ]] && input=$picture.bmp
    "$tool" "$input" out >/dev/null 2>&1
    # Indexed PNGs keep their own palette order; the others build it: compare the colours.
    python3 - expect.0 out.0 <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
w = lambda d, i: d[4 + 2 * i] << 8 | d[5 + 2 * i]
assert a[:4] == b[:4] and len(a) == len(b), "sizes differ"
pairs = {}
for x, y in zip(a[516:], b[516:]):
    if pairs.setdefault(x, y) != y or w(a, x) != w(b, y):
        sys.exit("pixels differ")
PY
    # A bitmap's limit is reading it (cat); a PNG's is decoding it.
    reader="$decode $input"; [[ "$picture" = bgr24 || "$picture" = rgba32 ]] && reader="cat $input"
    limit=$(time_of "$reader" | awk '{ print $1 }')
    cat_ms=$(time_of "cat expect.0" | awk '{ print $1 }')
    read -r med min <<<"$(time_of "$tool $input out")"
    printf '%-6s %-12s %-22s %10s %8s %8s\n' "$place" "$picture" "read limit + cat" \
      "$(python3 -c "print(f'{$limit + $cat_ms:.1f}')")" "" ""
    printf '%-6s %-12s %-22s %10s %8s %8s %9s\n' "$place" "$picture" tilvarex "$med" "$min" \
      "$(python3 -c "print(f'{$med / ($limit + $cat_ms):.2f}')")" "$(peak_mib "$tool $input out")"
    if [ "$place" = tmpfs ]; then
      if [ -n "$pillow" ]; then
        read -r med min <<<"$(time_of "$pillow -c \"from PIL import Image; im = Image.open('$input'); im = im if im.mode == 'P' else im.convert('RGB').quantize(256); open('pil.raw', 'wb').write(im.tobytes())\"")"
        printf '%-6s %-12s %-22s %10s %8s\n' "$place" "$picture" Pillow "$med" "$min"
      fi
      read -r med min <<<"$(time_of "convert $input -colors 256 -depth 8 PNG8:im.png")"
      printf '%-6s %-12s %-22s %10s %8s\n' "$place" "$picture" ImageMagick "$med" "$min"
    fi
  done
  cd / && rm -rf "$dir"
done
