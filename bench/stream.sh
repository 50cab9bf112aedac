#!/usr/bin/env bash
# Large pictures against the real limits of the machine, on a memory file system and on the disk:
# the binary form against cat of the bitmap (the same bytes, nearly), the listing against
# write_bytes of as many bytes (one buffer written in 256 KiB pieces); peak memory of each; a
# bitmap read from a FIFO; a hostile file-size field of 2 GiB on a sparse file; and the batch loop
# of bench/batch.sh.
#
#   bench/stream.sh [WxH ...]      default 8192x8192 8190x8192 (the second has filler in its rows)
#
# BENCH_ROUNDS (default 5) interleaved rounds of 3 timed runs per command; the table gives the
# median and the minimum of all runs, and each ratio is taken to its limit's median (or minimum)
# of the same run. BENCH_TMPFS (default /dev/shm/tilvarex-bench) and BENCH_DISK (default the build
# folder) are where the files are made. Needs hyperfine, /usr/bin/time and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
rounds=${BENCH_ROUNDS:-5}
tmpfs=${BENCH_TMPFS:-/dev/shm/tilvarex-bench}
disk=${BENCH_DISK:-$build/stream}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(8192x8192 8190x8192)

for need in hyperfine /usr/bin/time python3; do
  command -v "$need" >/dev/null || { echo "bench: $need is needed" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILVAREX_TESTS=OFF -DTILVAREX_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tilvarex tilvarex_make_bitmap tilvarex_write_bytes >/dev/null
tool=$build/tilvarex
make_bitmap=$build/bench/tilvarex_make_bitmap
write_bytes=$build/bench/tilvarex_write_bytes

. "$root/bench/lib.sh"

printf '%-6s %-10s %-16s %10s %8s %8s %8s %9s\n' fs picture command "median ms" "min ms" "/ limit" "min/min" "peak MiB"
for place in tmpfs disk; do
  dir=$tmpfs; [ "$place" = disk ] && dir=$disk
  rm -rf "$dir"
  mkdir -p "$dir" 2>/dev/null || { echo "bench: cannot make $dir; its rows are left out" >&2; continue; }
  if [ "$place" = disk ] && [ "$(stat -f -c %T "$dir")" = tmpfs ]; then
    echo "bench: $dir is on tmpfs; set BENCH_DISK to a disk-backed folder" >&2
  fi
  cd "$dir"
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    "$make_bitmap" "$w" "$h" 1 pic.bmp --binary expect.0 --listing 100 expect.BAS
    # A fast wrong answer cannot pass: both outputs must be the generator's, byte for byte.
    "$tool" pic out >/dev/null 2>&1 && cmp out.0 expect.0
    "$tool" -t100 pic out >/dev/null 2>&1 && cmp out.BAS expect.BAS
    listing_bytes=$(stat -c %s expect.BAS)
    rm -f expect.0 expect.BAS
    # dd copies through a buffer of its own, as any program that reads and writes must: one copy
    # more than cat, whose copy_file_range stays inside the kernel.
    names=("cat" "tilvarex" "write_bytes" "tilvarex -t100" "dd bs=1M")
    commands=("cat pic.bmp > out.cat" "$tool pic out" "$write_bytes $listing_bytes out.limit" "$tool -t100 pic out"
              "dd if=pic.bmp of=out.dd bs=1M status=none")
    limits=(0 0 2 2 0)
    interleaved ""
    for i in "${!commands[@]}"; do
      awk -v fs="$place" -v pic="$size" -v n="${names[$i]}" -v m="${med[$i]}" -v lo="${low[$i]}" \
          -v lm="${med[${limits[$i]}]}" -v ll="${low[${limits[$i]}]}" -v rss="$(peak_mib "${commands[$i]}")" \
        'BEGIN { printf "%-6s %-10s %-16s %10.1f %8.1f %8.2f %8.2f %9.1f\n", fs, pic, n, m, lo, m / lm, lo / ll, rss }'
    done
    rm -f out.* pic.bmp
  done
done

# The rest on the disk.
cd "$disk"
w=${sizes[0]%x*} h=${sizes[0]#*x}
"$make_bitmap" "$w" "$h" 1 pic.bmp --binary expect.0
# A FIFO cannot be read out of order: its rows are read whole, and memory is the rows plus a little.
rm -f fifo.bmp && mkfifo fifo.bmp
hyperfine --style none --runs 5 --warmup 1 --export-json fifo.json "cat pic.bmp > fifo.bmp & $tool fifo out; wait" >/dev/null 2>&1
cmp out.0 expect.0
read -r m lo <<<"$(stats fifo.json)"
(cat pic.bmp > fifo.bmp &)
awk -v pic="${sizes[0]}" -v m="$m" -v lo="$lo" -v rss="$(peak_mib "$tool fifo out")" \
  'BEGIN { printf "%-6s %-10s %-16s %10.1f %8.1f %8s %8s %9.1f\n", "disk", pic, "FIFO input", m, lo, "", "", rss }'

# A head of the fixed reading whose file-size field says 2 GiB - 1, on a sparse file of that
# length holding only the head and, at its end, the rows of a 13 x 7 picture.
"$make_bitmap" 13 7 2 small.bmp
python3 - <<'EOF'
import struct
b = open("small.bmp", "rb").read()
head, rows = bytearray(b[:1078]), b[1078:]
head[14:18] = bytes(4)                      # no known header size: the fixed reading
compact = bytearray(head)
struct.pack_into("<I", head, 2, 0x7FFFFFFF)
with open("sparse.bmp", "wb") as f:
    f.write(head)
    f.seek(0x7FFFFFFF - len(rows))
    f.write(rows)
open("compact.bmp", "wb").write(bytes(compact) + rows)
EOF
"$tool" compact out >/dev/null && mv out.0 compact.0 && "$tool" sparse out >/dev/null && cmp out.0 compact.0
hyperfine --style none --runs 10 --warmup 2 --export-json sparse.json "$tool sparse out" >/dev/null 2>&1
read -r m lo <<<"$(stats sparse.json)"
awk -v m="$m" -v lo="$lo" -v rss="$(peak_mib "$tool sparse out")" -v du="$(du -k sparse.bmp | cut -f1)" \
  'BEGIN { printf "%-6s %-10s %-16s %10.1f %8.1f %8s %8s %9.1f   (2 GiB field, %d KiB on disk)\n", "disk", "13x7", "sparse", m, lo, "", "", rss, du }'
rm -f pic.bmp expect.0 out.0 fifo.bmp fifo.json sparse.bmp sparse.json compact.* small.bmp

echo
echo "/ limit: median over its limit's median (cat for the binary form and dd, write_bytes for the listing);"
echo "min/min: the same with minimums. Peak MiB: maximum resident set of one run."
echo
BENCH_BUILD=$build bash "$root/bench/batch.sh"
