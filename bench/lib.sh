# What the benchmark scripts share: medians and minimums of hyperfine's runs, and peak memory.
# Sourced; needs hyperfine, python3, /usr/bin/time and `rounds` set by the script.

# Median and minimum in ms of every run in a hyperfine JSON export.
stats() { python3 -c 'import json, statistics, sys
t = [x for r in json.load(open(sys.argv[1]))["results"] for x in r["times"]]
print(f"{statistics.median(t) * 1000:.1f} {min(t) * 1000:.1f}")' "$1"; }
# Peak resident memory of a command line, in MiB.
peak_mib() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; }
# 3 x rounds runs after a warm-up: "median min".
time_of() { hyperfine -N --style none --runs $((3 * rounds)) --warmup 1 --export-json t.json "$1" >/dev/null 2>&1 && stats t.json; }
