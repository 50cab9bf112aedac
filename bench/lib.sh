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
# Every command of the array `commands`, in `rounds` interleaved rounds of 3 runs after a warm-up
# (so that a slow moment of the machine falls on all of them alike); sets the arrays med and low
# to each command's median and minimum in ms over all its runs. $1: hyperfine's options (-N to
# run without a shell).
interleaved() {
  local round i
  for ((round = 0; round < rounds; round++)); do
    for i in "${!commands[@]}"; do
      hyperfine $1 --style none --runs 3 --warmup 1 --export-json "run-$i-$round.json" "${commands[$i]}" >/dev/null 2>&1
    done
  done
  med=() low=()
  for i in "${!commands[@]}"; do
    python3 -c 'import json, sys
out = {"results": [{"times": [x for f in sys.argv[2:] for r in json.load(open(f))["results"] for x in r["times"]]}]}
json.dump(out, open(sys.argv[1], "w"))' "all-$i.json" run-"$i"-*.json
    read -r "med[$i]" "low[$i]" <<<"$(stats "all-$i.json")"
  done
  rm -f run-*.json all-*.json
}
