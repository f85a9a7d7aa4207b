#!/usr/bin/env bash
# MD5Util::HashFile against md5sum on the same 200 MB file: several runs of each, the median
# wall time of each, and their ratio. The file stays in the page cache after the first run,
# so both sides read from memory.
#   bench/res/md5_vs_md5sum.sh [build-dir] [runs]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
tool="$build/bench/res/bench_res_md5"
[ -x "$tool" ] || { echo "missing $tool (build the bench_res_md5 target)" >&2; exit 1; }

work=$(mktemp -d /tmp/qb-md5-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/data.bin"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$file"

ours=$("$tool" --hash-file "$file" | cut -d' ' -f1)
theirs=$(md5sum "$file" | cut -d' ' -f1)
[ "$ours" = "$theirs" ] || { echo "digests differ: $ours vs $theirs" >&2; exit 1; }

# Seconds of one run, from bash's own clock.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", e - s}' 
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

"$tool" --hash-file "$file" > /dev/null; md5sum "$file" > /dev/null  # warm the page cache
t_ours=$(for _ in $(seq "$runs"); do seconds "$tool" --hash-file "$file"; done | median)
t_md5sum=$(for _ in $(seq "$runs"); do seconds md5sum "$file"; done | median)

printf 'file: 200 MiB, %d runs each, median wall time\n' "$runs"
awk -v o="$t_ours" -v m="$t_md5sum" 'BEGIN {
    printf "MD5Util::HashFile  %.3f s  (%.0f MiB/s)\n", o, 200 / o
    printf "md5sum             %.3f s  (%.0f MiB/s)\n", m, 200 / m
    printf "ratio (ours / md5sum): %.2f\n", o / m
}'
