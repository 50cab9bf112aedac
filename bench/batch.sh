#!/usr/bin/env bash
# A batch of small conversions, as a script converts a folder: a shell loop of tilvarex over
# 1000 pictures of 64 x 64, and one run of tilvarex --each over all of them, against the same loop
# of cat and of cp (what the loop costs with a program that does nearly nothing), and optionally
# against another build of tilvarex.
#
#   bench/batch.sh [OTHER_TILVAREX]     BENCH_ROUNDS (default 5) interleaved rounds
#
# Every command runs once per round, in turn, after a sync; the table gives the median and the
# minimum.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_WORK:-$build/batch}
rounds=${BENCH_ROUNDS:-5}
count=${BENCH_BATCH:-1000}
other=${1:-}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap >/dev/null
rm -rf "$work" && mkdir -p "$work/in" "$work/out"
for ((i = 0; i < count; i++)); do
  "$build/bench/tilvarex_make_bitmap" 64 64 "$i" "$work/in/p$i.bmp"
done
cd "$work"

# true is the loop itself: the shell starting a program 1000 times, the floor of every row.
names=("cat" "cp" "tilvarex" "true" "tilvarex --each")
loops=("for f in in/*.bmp; do cat \"\$f\" > out/x; done"
       "for f in in/*.bmp; do cp \"\$f\" out/x; done"
       "for f in in/*.bmp; do '$build/tilvarex' \"\${f%.bmp}\" out/x >/dev/null 2>&1; done"
       "for f in in/*.bmp; do /bin/true \"\$f\" > out/x; done"
       "'$build/tilvarex' --each in/*.bmp >/dev/null 2>&1")
if [ -n "$other" ]; then
  names+=("other tilvarex")
  loops+=("for f in in/*.bmp; do '$other' \"\${f%.bmp}\" out/x >/dev/null; done")
fi
# A fast wrong answer cannot pass: the last conversion must be the binary form of its input.
"$build/tilvarex" in/p0 out/check >/dev/null 2>&1 && [ "$(stat -c %s out/check.0)" = $((516 + 64 * 64)) ]
"$build/tilvarex" --each in/p1.bmp in/p2.bmp >/dev/null 2>&1 && "$build/tilvarex" in/p1 out/p1 >/dev/null 2>&1 && cmp -s in/p1.0 out/p1.0

declare -A times=()
for ((round = 0; round < rounds; round++)); do
  for i in "${!loops[@]}"; do
    sync  # the writeback of the last command's files is not charged to this one
    start=$(date +%s%N)
    sh -c "${loops[$i]}"
    times[$i]+="$(( ($(date +%s%N) - start) / 1000 )) "
  done
done
printf '%-16s %12s %12s %8s\n' "loop of $count" "median ms" "min ms" "/ cat"
stat_of() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1] }'; }
read -r cat_median _ <<<"$(stat_of "${times[0]}")"
for i in "${!loops[@]}"; do
  read -r median minimum <<<"$(stat_of "${times[$i]}")"
  awk -v n="${names[$i]}" -v m="$median" -v lo="$minimum" -v c="$cat_median" \
    'BEGIN { printf "%-16s %12.1f %12.1f %8.2f\n", n, m / 1000, lo / 1000, m / c }'
done
