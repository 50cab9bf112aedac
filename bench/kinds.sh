#!/usr/bin/env bash
# Instructions a pixel for every input kind, and for tilvarex-view's forms, counted by callgrind
# (the same count on every run) with start-up taken out: (count at SIZE x SIZE - count at 16 x 16)
# / (SIZE^2 - 256). Every build named in BENCH_BUILDS (space-separated release build folders,
# default build-bench) counts the same files, one column each, so that a build from before a
# change stands beside the one after it.
#
#   bench/kinds.sh [SIZE]      default 1024
#
# The decoders alone (libpng's, giflib's) are counted too.
# Needs valgrind, python3 with Pillow, and ImageMagick's convert (which makes the PNGs and GIF).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/build-bench
read -r -a builds <<<"${BENCH_BUILDS:-$tools}"
size=${1:-1024}
work=${BENCH_WORK:-$tools/kinds}
for need in valgrind convert /usr/bin/python3; do
  command -v "$need" >/dev/null || { echo "bench: $need is needed" >&2; exit 1; }
done
cmake -S "$root" -B "$tools" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$tools" --parallel "$(nproc)" \
  --target tilvarex tilvarex-view tilvarex_make_bitmap tilvarex_make_truecolour tilvarex_png_decode \
  tilvarex_gif_decode >/dev/null
rm -rf "$work" && mkdir -p "$work" && cd "$work"

# The pictures, at 16 x 16 and at SIZE x SIZE: 200 colours at random places (the sprite sheet:
# long runs of 16 colours), in every layout.
for s in 16 "$size"; do
  "$tools/bench/tilvarex_make_bitmap" "$s" "$s" 1 "$s-8bit.bmp" --colours 200
  "$tools/bench/tilvarex_make_bitmap" "$s" "$s" 1 "$s-rle8.bmp" --layout rle8
  "$tools/bench/tilvarex_make_bitmap" "$s" "$s" 1 "$s-4bit.bmp" --layout 4bit
  convert "$s-8bit.bmp" -type TrueColor "BMP3:$s-24bit.bmp"
  # A V4 head with masks in RGBA byte order and an alpha mask: whole bytes, not the usual order.
  /usr/bin/python3 - "$s-24bit.bmp" "$s-rgba.bmp" <<'PY'
import struct, sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
w, h = im.size
rows = [im.crop((0, y, w, y + 1)).tobytes() for y in range(h - 1, -1, -1)]
head = struct.pack("<IiiHHIIiiII", 108, w, h, 1, 32, 3, 4 * w * h, 2835, 2835, 0, 0)
head += struct.pack("<IIII", 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000) + b"sRGB" + bytes(48)
data = b"".join(rows)
open(sys.argv[2], "wb").write(b"BM" + struct.pack("<IHHI", 14 + len(head) + len(data), 0, 0, 14 + len(head)) + head + data)
PY
  convert "$s-8bit.bmp" "PNG8:$s-indexed.png"
  convert "$s-8bit.bmp" -colorspace Gray -depth 8 "PNG8:$s-grey.png"
  convert "$s-8bit.bmp" "PNG24:$s-truecolour.png"
  convert "$s-8bit.bmp" -interlace PNG "PNG24:$s-adam7.png"
  "$tools/bench/tilvarex_make_truecolour" "$s" "$s" sprites "$s-sprites.bmp"
  convert "$s-sprites.bmp" "PNG24:$s-sprites.png"
  convert "$s-8bit.bmp" "$s-gif.gif"
  "$tools/tilvarex" "$s-8bit.bmp" "$s-view" >/dev/null 2>&1
  "$tools/tilvarex" -t "$s-8bit.bmp" "$s-view" >/dev/null 2>&1
done

count() {  # instructions a command line executes, start-up included
  rm -f cg.out.*
  valgrind --tool=callgrind --callgrind-out-file=cg.out.%p $1 >/dev/null 2>&1 || true
  cat cg.out.* | awk '/^summary:/ { total += $2 } END { print total + 0 }'
}
per_pixel() {  # $1: the command with @ for the size
  local small large
  small=$(count "${1//@/16}")
  large=$(count "${1//@/$size}")
  awk -v s="$small" -v l="$large" -v px=$((size * size - 256)) 'BEGIN { printf "%.2f", (l - s) / px }'
}

printf '%-34s' "Ir a pixel, ${size} x $size"
for b in "${builds[@]}"; do printf ' %12s' "$(basename "$b")"; done
echo
rows=(
  "8-bit bitmap|@-8bit.bmp"
  "8-bit bitmap, RLE8|@-rle8.bmp"
  "4-bit bitmap|@-4bit.bmp"
  "24-bit bitmap, 200 colours|@-24bit.bmp"
  "32-bit RGBA masks (V4)|@-rgba.bmp"
  "indexed PNG|@-indexed.png"
  "grey PNG|@-grey.png"
  "truecolour PNG, 200 colours|@-truecolour.png"
  "Adam7 PNG|@-adam7.png"
  "sprite sheet PNG|@-sprites.png"
  "GIF|@-gif.gif"
)
for row in "${rows[@]}"; do
  printf '%-34s' "${row%%|*}"
  for b in "${builds[@]}"; do printf ' %12s' "$(per_pixel "$b/tilvarex ${row#*|} out")"; done
  echo
done
# The decoders alone, the same for every build: what a conversion costs above them is its own.
for row in "indexed PNG|png_decode @-indexed.png" "truecolour PNG|png_decode @-truecolour.png" \
           "Adam7 PNG|png_decode @-adam7.png" "sprite sheet PNG|png_decode @-sprites.png" "GIF|gif_decode @-gif.gif"; do
  printf '%-34s %12s\n' "  decode only: ${row%%|*}" "$(per_pixel "$tools/bench/tilvarex_${row#*|}")"
done
views=(
  "view --bmp of the .0|--bmp -o out.bmp @-view.0"
  "view --png of the .0|--png -o out.png @-view.0"
  "view --png --scale 4 of the .0|--png --scale 4 -o out.png @-view.0"
  "view --png of the listing|--png -o out.png @-view.BAS"
)
for row in "${views[@]}"; do
  printf '%-34s' "${row%%|*}"
  for b in "${builds[@]}"; do printf ' %12s' "$(per_pixel "$b/tilvarex-view ${row#*|}")"; done
  echo
done
cd / && rm -rf "$work"
