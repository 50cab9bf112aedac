#!/usr/bin/env bash
# The palette stage's costs: a palette file against the same run without it, colours a file
# aims at one slot of a fixed hash against random ones, and instructions a pixel by callgrind.
#
#   bench/palette.sh [SIZE]     8-bit pictures SIZE x SIZE (default 8192), truecolour SIZE / 2
#
# BENCH_ROUNDS (default 5) interleaved rounds of 3 runs each; medians and minimums in ms. Every
# output is checked: with its own palette as the palette file, a picture converts to the same
# bytes. Needs hyperfine, python3 and valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_WORK:-$build/work}
rounds=${BENCH_ROUNDS:-5}
size=${1:-8192}
half=$((size / 2))
. "$root/bench/lib.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap tilvarex_make_truecolour >/dev/null
tool=$build/tilvarex
mkdir -p "$work"
cd "$work"

"$build/bench/tilvarex_make_bitmap" "$size" "$size" 1 indexed.bmp --binary indexed-own.0
for kind in random colliding sprites; do
  "$build/bench/tilvarex_make_truecolour" "$half" "$half" "$kind" "$kind.bmp"
  "$tool" "$kind.bmp" "$kind-own" >/dev/null 2>&1
done
# A picture converted with its own palette as the palette file gives the same bytes.
"$tool" --palette indexed-own.0 indexed.bmp check >/dev/null && cmp check.0 indexed-own.0
"$tool" --palette random-own.0 random.bmp check >/dev/null && cmp check.0 random-own.0
# A picture's palette as a small palette file (hex lines), in its order or the opposite one (then
# every index changes): the palette file is read whole, and an output as one would cost its size.
as_hex() {
  python3 - "$@" <<'PY'
import sys
head = open(sys.argv[1], "rb").read(516)
words = [head[4 + 2 * i] << 8 | head[5 + 2 * i] for i in range(256)]
widen = lambda v: v << 3 | v >> 2
for w in (reversed(words) if len(sys.argv) > 2 else words):
    print(f"{widen(w & 31):02X}{widen(w >> 5 & 31):02X}{widen(w >> 10 & 31):02X}")
PY
}
as_hex indexed-own.0 > indexed.hex
as_hex indexed-own.0 reversed > reversed.hex
as_hex random-own.0 > random.hex

declare -A samples
run_row() {  # name, command: one round's median and minimum
  read -r med min < <(time_of "$2")
  samples[$1]+="$med $min;"
}
for ((r = 0; r < rounds; r++)); do
  run_row indexed "$tool indexed.bmp out"
  run_row "indexed --palette" "$tool --palette indexed.hex indexed.bmp out"
  run_row "indexed, reversed" "$tool --palette reversed.hex indexed.bmp out"
  run_row random "$tool random.bmp out"
  run_row colliding "$tool colliding.bmp out"
  run_row "random --palette" "$tool --palette random.hex random.bmp out"
  run_row sprites "$tool sprites.bmp out"
done
summary() {  # median of the medians, least minimum
  echo "${samples[$1]}" | tr ';' '\n' | awk 'NF { print }' | python3 -c 'import sys, statistics
rows = [tuple(map(float, l.split())) for l in sys.stdin]
print(f"{statistics.median(r[0] for r in rows):.1f} {min(r[1] for r in rows):.1f}")'
}
printf '%-20s %12s %10s %-22s %8s\n' input "median ms" "min ms" "against" ratio
compare() {  # name, base
  read -r m n < <(summary "$1")
  read -r bm bn < <(summary "$2")
  awk -v a="$1" -v m="$m" -v n="$n" -v b="$2" -v bm="$bm" 'BEGIN { printf "%-20s %12.1f %10.1f %-22s %8.2f\n", a, m, n, b, m / bm }'
}
compare "indexed --palette" indexed
compare "indexed, reversed" indexed
compare colliding random
compare "random --palette" random
compare sprites random

# Instructions a pixel, start-up taken out (a 16 x 16 run of the same command).
command -v valgrind >/dev/null || { echo "bench: valgrind is needed for the instruction counts" >&2; exit 0; }
count() {
  rm -f cg.out.*
  valgrind --tool=callgrind --callgrind-out-file=cg.out.%p $1 >/dev/null 2>&1
  cat cg.out.* | awk '/^summary:/ { total += $2 } END { print total + 0 }'
}
# The same seed at every size: the same palette, so the reversed one holds every colour.
"$build/bench/tilvarex_make_bitmap" 16 16 1 small-indexed.bmp --binary small-own.0
"$build/bench/tilvarex_make_bitmap" 1024 1024 1 large-indexed.bmp --binary large-own.0
for kind in random sprites; do
  "$build/bench/tilvarex_make_truecolour" 16 16 "$kind" "small-$kind.bmp"
  "$build/bench/tilvarex_make_truecolour" 1024 1024 "$kind" "large-$kind.bmp"
  "$tool" "small-$kind.bmp" "small-$kind-own" >/dev/null 2>&1
  "$tool" "large-$kind.bmp" "large-$kind-own" >/dev/null 2>&1
  as_hex "small-$kind-own.0" > "small-$kind-own.hex"
  as_hex "large-$kind-own.0" > "large-$kind-own.hex"
done
printf '\n%-34s %12s\n' "command (1024 x 1024)" "Ir a pixel"
per_pixel() {  # name, command with @ for small or large
  local s l
  s=$(count "${2//@/small}")
  l=$(count "${2//@/large}")
  awk -v n="$1" -v s="$s" -v l="$l" 'BEGIN { printf "%-34s %12.2f\n", n, (l - s) / (1024 * 1024 - 256) }'
}
per_pixel "8-bit" "$tool @-indexed.bmp out"
as_hex small-own.0 > small-own.hex
as_hex small-own.0 reversed > small-reversed.hex
as_hex large-own.0 > large-own.hex
as_hex large-own.0 reversed > large-reversed.hex
per_pixel "8-bit --palette (its own)" "$tool --palette @-own.hex @-indexed.bmp out"
per_pixel "8-bit --palette (reversed)" "$tool --palette @-reversed.hex @-indexed.bmp out"
per_pixel "24-bit, 256 random colours" "$tool @-random.bmp out"
per_pixel "24-bit, random, --palette" "$tool --palette @-random-own.hex @-random.bmp out"
per_pixel "24-bit sprite sheet" "$tool @-sprites.bmp out"
rm -f cg.out.* out.* check.0
