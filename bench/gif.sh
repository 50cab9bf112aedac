#!/usr/bin/env bash
# GIF input against its real limit, and tilvarex-view --term against its PNG writer.
#
#  - The binary form of a GIF of 200 colours (made by ImageMagick from the same 8-bit bitmap as
#    the other benchmarks), against decoding its first image with giflib alone (gif_decode,
#    nothing written) plus cat of the expected output, on a memory file system and on the disk;
#    and the same job by Pillow and by ImageMagick (the picture to a palette and one index per
#    pixel) where they are installed. The output is compared with the bitmap's.
#  - tilvarex-view --term on the binary image into /dev/null, every pixel shown (COLUMNS as wide
#    as the picture), against --png of the same picture into /dev/null.
#
#   bench/gif.sh [SIZE]      square pictures, default 8192
#
# BENCH_ROUNDS (default 5) rounds of 3 runs per command: median and minimum of all runs. Needs
# hyperfine, /usr/bin/time, python3 and ImageMagick's convert (which makes the GIF).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-5}
size=${1:-8192}
tmpfs=${BENCH_TMPFS:-/dev/shm/tilvarex-gif-bench}
disk=${BENCH_DISK:-$build/gif}
for need in hyperfine python3 convert; do
  command -v "$need" >/dev/null || { echo "bench: $need is needed" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex-view tilvarex_make_bitmap tilvarex_gif_decode >/dev/null
tool=$build/tilvarex
view=$build/tilvarex-view
decode=$build/bench/tilvarex_gif_decode
pillow=""
/usr/bin/python3 -c 'import PIL' 2>/dev/null && pillow=/usr/bin/python3

. "$root/bench/lib.sh"
# One run, for a peer that takes minutes at this size.
time_once() { hyperfine -N --style none --runs 1 --export-json t.json "$1" >/dev/null 2>&1 && stats t.json; }
ratio() { python3 -c "print(f'{($1) / ($2):.2f}')"; }

printf '%-6s %-26s %10s %8s %8s %9s\n' fs command "median ms" "min ms" "/ limit" "peak MiB"
for place in tmpfs disk; do
  dir=$tmpfs; [ "$place" = disk ] && dir=$disk
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
  "$build/bench/tilvarex_make_bitmap" "$size" "$size" 1 source.bmp --colours 200
  "$tool" source expect >/dev/null
  convert source.bmp pic.gif
  "$tool" pic.gif out >/dev/null 2>&1
  # The GIF keeps ImageMagick's palette order: compare the colours of every pixel.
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
  limit=$(time_of "$decode pic.gif" | awk '{ print $1 }')
  cat_ms=$(time_of "cat expect.0" | awk '{ print $1 }')
  printf '%-6s %-26s %10s\n' "$place" "gif_decode + cat" "$(python3 -c "print(f'{$limit + $cat_ms:.1f}')")"
  read -r med min <<<"$(time_of "$tool pic.gif out")"
  printf '%-6s %-26s %10s %8s %8s %9s\n' "$place" "tilvarex pic.gif" "$med" "$min" \
    "$(ratio "$med" "$limit + $cat_ms")" "$(peak_mib "$tool pic.gif out")"
  if [ "$place" = tmpfs ]; then
    if [ -n "$pillow" ]; then
      read -r med min <<<"$(time_of "$pillow -c \"from PIL import Image; im = Image.open('pic.gif'); open('pil.raw', 'wb').write(im.tobytes())\"")"
      printf '%-6s %-26s %10s %8s\n' "$place" Pillow "$med" "$min"
    fi
    read -r med min <<<"$(time_once "convert pic.gif -colors 256 -depth 8 PNG8:im.png")"
    printf '%-6s %-26s %10s %8s\n' "$place" "ImageMagick (one run)" "$med" "$min"
    # The terminal view against the PNG writer, every pixel shown, into /dev/null.
    read -r png_med png_min <<<"$(time_of "$view --png -o /dev/null expect.0")"
    printf '%-6s %-26s %10s %8s %8s %9s\n' "$place" "tilvarex-view --png" "$png_med" "$png_min" "1.00" \
      "$(peak_mib "$view --png -o /dev/null expect.0")"
    read -r med min <<<"$(COLUMNS=$size time_of "$view --term -o /dev/null expect.0")"
    printf '%-6s %-26s %10s %8s %8s %9s\n' "$place" "tilvarex-view --term" "$med" "$min" "$(ratio "$med" "$png_med")" \
      "$(COLUMNS=$size peak_mib "$view --term -o /dev/null expect.0")"
  fi
  cd / && rm -rf "$dir"
done
