#!/usr/bin/env bash
# tilvarex-view's PNG path on a large, noisy picture: time and peak memory of --png at scales 1, 4
# and 16 (the PNG written a row at a time, so memory must stay a few rows whatever the size), the
# --bmp path beside it, and cat of the PNG written as the floor of merely moving its bytes.
#
#   bench/view.sh [SIZE]     a SIZE x SIZE picture of random indices, default 1448 (a 2 MB .0)
#
# BENCH_ROUNDS (default 3) runs per command: median and minimum. Needs hyperfine and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-3}
size=${1:-1448}
work=${BENCH_WORK:-$build/view}
command -v hyperfine >/dev/null || { echo "bench: hyperfine is needed" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex-view tilvarex_make_bitmap >/dev/null
rm -rf "$work" && mkdir -p "$work" && cd "$work"
"$build/bench/tilvarex_make_bitmap" "$size" "$size" 7 pic.bmp
"$build/tilvarex" pic >/dev/null 2>&1

stats() { python3 -c 'import json, statistics, sys
t = [x for r in json.load(open(sys.argv[1]))["results"] for x in r["times"]]
print(f"{statistics.median(t) * 1000:.1f} {min(t) * 1000:.1f}")' "$1"; }
peak_mib() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; }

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
