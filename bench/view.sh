#!/usr/bin/env bash
# tilvarex-view's PNG path on a large, noisy picture: time and peak memory of --png at scales 1, 4
# and 16 (the PNG written a row at a time, so memory must stay a few rows whatever the size), the
# --bmp path beside it, and cat of the PNG written as the floor of merely moving its bytes. Then,
# at LARGE x LARGE: --bmp against write_bytes of as many bytes on tmpfs and on the disk, in
# interleaved rounds, and the peak memory of every form at scales 1 and 4, from the .0 and from
# the listing, against the program's own floor (--version).
#
#   bench/view.sh [SIZE [LARGE]]   pictures of random indices, default 1448 (a 2 MB .0) and 8192
#
# BENCH_ROUNDS (default 3) runs per command: median and minimum. Needs hyperfine and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-3}
size=${1:-1448}
large=${2:-8192}
tmpfs=${BENCH_TMPFS:-/dev/shm/tilvarex-view-bench}
work=${BENCH_WORK:-$build/view}
command -v hyperfine >/dev/null || { echo "bench: hyperfine is needed" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex-view tilvarex_make_bitmap tilvarex_write_bytes >/dev/null
rm -rf "$work" && mkdir -p "$work" && cd "$work"
"$build/bench/tilvarex_make_bitmap" "$size" "$size" 7 pic.bmp
"$build/tilvarex" pic >/dev/null 2>&1

. "$root/bench/lib.sh"

printf '%-28s %12s %10s %10s %10s %12s\n' "$size x $size, .0 of $(stat -c %s pic.0) B" "output MB" "median ms" "min ms" "peak MiB" "ns / out px"
for scale in 1 4 16; do
  for form in png bmp; do
    command="$build/tilvarex-view --$form --scale $scale -o out.$form pic.0"
    hyperfine -N --style none --runs "$rounds" --warmup 0 --export-json t.json "$command" >/dev/null 2>&1
    read -r median minimum <<<"$(stats t.json)"
    bytes=$(stat -c %s "out.$form")
    peak=$(peak_mib "$command")
    awk -v n="--$form --scale $scale" -v b="$bytes" -v m="$median" -v lo="$minimum" -v p="$peak" -v px="$((size * size * scale * scale))" \
      'BEGIN { printf "%-28s %12.1f %10.1f %10.1f %10s %12.2f\n", n, b / 1e6, m, lo, p, m * 1e6 / px }'
    if [ "$form" = png ]; then
      hyperfine -N --style none --runs "$rounds" --export-json t.json "cat out.png" >/dev/null 2>&1
      read -r median minimum <<<"$(stats t.json)"
      printf '%-28s %12s %10s %10s\n' "  cat of that PNG" "" "$median" "$minimum"
    fi
  done
done
rm -f out.png out.bmp

# The large picture: the bitmap path against the write of its bytes, where the view reads its
# .0 a window at a time and writes the rows straight from the window.
view=$build/tilvarex-view
echo
printf '%-6s %-34s %10s %8s %8s %8s\n' fs "$large x $large" "median ms" "min ms" "/ limit" "min/min"
for place in tmpfs disk; do
  dir=$tmpfs; [ "$place" = disk ] && dir=$work/large
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
  "$build/bench/tilvarex_make_bitmap" "$large" "$large" 7 pic.bmp
  "$build/tilvarex" pic >/dev/null 2>&1
  "$view" --bmp -o back.bmp pic.0 && "$build/tilvarex" back.bmp again >/dev/null 2>&1 && cmp again.0 pic.0
  bytes=$(stat -c %s back.bmp)
  rm -f back.bmp again.0 pic.bmp
  names=("write_bytes" "--bmp" "--bmp --scale 4" "write_bytes (scale 4)")
  commands=("$build/bench/tilvarex_write_bytes $bytes out.limit" "$view --bmp -o out.bmp pic.0"
            "$view --bmp --scale 4 -o out4.bmp pic.0" "$build/bench/tilvarex_write_bytes $((bytes * 16)) out4.limit")
  limits=(0 0 3 3)
  interleaved -N
  for i in "${!commands[@]}"; do
    awk -v fs="$place" -v n="${names[$i]}" -v m="${med[$i]}" -v lo="${low[$i]}" -v lm="${med[${limits[$i]}]}" \
        -v ll="${low[${limits[$i]}]}" 'BEGIN { printf "%-6s %-34s %10.1f %8.1f %8.2f %8.2f\n", fs, n, m, lo, m / lm, lo / ll }'
  done
  rm -f out.* out4.*
done

# Peak memory at the large size, from the .0 and from its listing (on tmpfs).
cd "$tmpfs"
"$build/bench/tilvarex_make_bitmap" "$large" "$large" 7 pic.bmp
"$build/tilvarex" -t pic >/dev/null 2>&1
echo
printf '%-34s %10s %10s\n' "peak memory, $large x $large" ".0 MiB" ".BAS MiB"
printf '%-34s %10s\n' "--version (the floor)" "$(peak_mib "$view --version")"
for scale in 1 4; do
  for form in png bmp; do
    printf '%-34s %10s %10s\n' "--$form --scale $scale" "$(peak_mib "$view --$form --scale $scale -o out.$form pic.0")" \
      "$(peak_mib "$view --$form --scale $scale -o out.$form pic.BAS")"
    rm -f "out.$form"
  done
done
rm -rf "$tmpfs"
