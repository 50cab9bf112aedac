#!/usr/bin/env bash
# Times both forms of tilvarex against the cost of copying the bytes, and against the tools a user
# might use instead, on generated pictures; checks every output against the generator's own.
#
#   bench/run.sh [SIZE ...]     square pictures, default 1024 4096 8192
#
# Each size is made in three layouts: plain 8-bit rows (with the peers), RLE8 and 4-bit. A decoded
# layout's binary form is compared with copying its expected output (as many bytes as it writes).
#
# BENCH_ROUNDS (default 5) interleaved rounds of 3 runs each per command; the table gives the median
# of the round medians. Needs hyperfine and /usr/bin/time; basenc and xxd are optional peers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_WORK:-$build/work}
rounds=${BENCH_ROUNDS:-5}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 4096 8192)

for need in hyperfine /usr/bin/time; do
  command -v "$need" >/dev/null || { echo "bench: $need is needed (apt-get install hyperfine time)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap tilvarex_write_bytes >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex-view >/dev/null 2>&1 || true
tool=$build/tilvarex
view=$build/tilvarex-view
mkdir -p "$work"
cd "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-6s %-6s %-18s %10s %8s %10s %10s\n' size layout command "median ms" ratio "MB/s" "peak MiB"
for size in "${sizes[@]}"; do
 for layout in plain rle8 4bit; do
  "$build/bench/tilvarex_make_bitmap" "$size" "$size" 1 pic.bmp --layout "$layout" --binary expect.0 --listing 100 expect.BAS
  # A fast wrong answer cannot pass: both outputs must be the generator's, byte for byte.
  "$tool" pic out >/dev/null 2>&1 && cmp out.0 expect.0
  "$tool" -t100 pic out >/dev/null 2>&1 && cmp out.BAS expect.BAS
  binary_bytes=$(stat -c %s expect.0)
  listing_bytes=$(stat -c %s expect.BAS)

  names=("cat" "tilvarex" "write_bytes" "tilvarex -t100")
  copied=pic.bmp
  [ "$layout" = plain ] || { copied=expect.0; names[0]="cat expect.0"; }
  commands=("cat $copied > out.cat" "$tool pic out" "$build/bench/tilvarex_write_bytes $listing_bytes out.zero" "$tool -t100 pic out")
  limits=(0 0 2 2)  # the row each one is compared with
  written=($(stat -c %s $copied) "$binary_bytes" "$listing_bytes" "$listing_bytes")
  # The way back: tilvarex-view makes the bitmap of the binary image, against tilvarex's way there.
  if [ "$layout" = plain ] && [ -x "$view" ]; then
    names+=("tilvarex-view --bmp"); commands+=("$view --bmp -o out.view.bmp expect.0"); limits+=(1)
    written+=($(stat -c %s pic.bmp))
  fi
  [ "$layout" = plain ] && for peer in "basenc --base16" "xxd -p"; do
    if command -v "${peer%% *}" >/dev/null; then
      names+=("$peer"); commands+=("$peer pic.bmp > out.peer"); limits+=(2); written+=("$listing_bytes")
    else
      echo "bench: ${peer%% *} is not on this machine; its row is left out" >&2
    fi
  done

  declare -A batches=()
  for ((round = 0; round < rounds; round++)); do
    for i in "${!commands[@]}"; do
      hyperfine --style none --runs 3 --warmup 1 --export-csv batch.csv "${commands[$i]}" >/dev/null 2>&1
      batches[$i]+="$(awk -F, 'NR == 1 { for (c = 1; c <= NF; c++) if ($c == "median") m = c } NR == 2 { print $m }' batch.csv) "
    done
  done
  declare -a med=()
  for i in "${!commands[@]}"; do
    med[$i]=$(tr ' ' '\n' <<<"${batches[$i]}" | grep . | median)
  done
  for i in "${!commands[@]}"; do
    rss_kib=$(/usr/bin/time -f %M sh -c "${commands[$i]}" 2>&1 >/dev/null | tail -1)
    awk -v size="$size" -v name="${names[$i]}" -v t="${med[$i]}" -v limit="${med[${limits[$i]}]}" \
        -v bytes="${written[$i]}" -v rss="$rss_kib" \
        -v layout="$layout" \
        'BEGIN { printf "%-6s %-6s %-18s %10.1f %8.2f %10.0f %10.1f\n", size, layout, name, t * 1000, t / limit, bytes / t / 1e6, rss / 1024 }'
  done
  unset batches med
  rm -f out.* pic.bmp expect.*
 done
done
echo "ratio: time over the copy limit of its form (cat for the binary form, write_bytes of as many bytes, from one buffer in 256 KiB pieces, for listings);"
echo "       tilvarex-view --bmp over tilvarex, the same picture the other way"
