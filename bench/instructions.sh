#!/usr/bin/env bash
# Instructions per pixel, counted by callgrind (the same count on every run), with start-up taken
# out: (count on SIZE x SIZE - count on 16 x 16) / (SIZE^2 - 256). Peers read the same bitmap file.
#
#   bench/instructions.sh [SIZE]     default 1024
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_WORK:-$build/work}
size=${1:-1024}
command -v valgrind >/dev/null || { echo "bench: valgrind is needed" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap >/dev/null
mkdir -p "$work"
cd "$work"
for layout in plain rle8 4bit; do
  "$build/bench/tilvarex_make_bitmap" 16 16 1 "small-$layout.bmp" --layout "$layout"
  "$build/bench/tilvarex_make_bitmap" "$size" "$size" 1 "large-$layout.bmp" --layout "$layout"
done

count() {  # instructions executed by a command line, start-up included (the shell's exec too)
  rm -f cg.out.*
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=cg.out.%p sh -c "exec $1" >/dev/null 2>&1
  cat cg.out.* | awk '/^summary:/ { total += $2 } END { print total + 0 }'
}

printf '%-18s %14s %14s %12s\n' command "Ir 16x16" "Ir ${size}x$size" "per pixel"
row() {
  local small large
  small=$(count "${2//@/small}")
  large=$(count "${2//@/large}")
  awk -v n="$1" -v s="$small" -v l="$large" -v px=$((size * size - 256)) \
    'BEGIN { printf "%-18s %14d %14d %12.2f\n", n, s, l, (l - s) / px }'
}
row "tilvarex" "$build/tilvarex @-plain out"
row "tilvarex -t100" "$build/tilvarex -t100 @-plain out"
# Decoding on top of the binary form: the difference to its row is what decoding costs a pixel.
row "tilvarex, RLE8" "$build/tilvarex @-rle8 out"
row "tilvarex, 4-bit" "$build/tilvarex @-4bit out"
for peer in "basenc --base16" "xxd -p"; do
  if command -v "${peer%% *}" >/dev/null; then
    row "$peer" "$peer @-plain.bmp > out.peer"
  else
    echo "bench: ${peer%% *} is not on this machine; its row is left out" >&2
  fi
done
rm -f cg.out.* out.* small-*.bmp large-*.bmp
