#!/usr/bin/env bash
# Unpacking a hot-update archive with "quillbay pack unarchive" side by side with "tar -xf" of an
# uncompressed tar of the same tree. Builds the tree (QB_FILES files, QB_MB megabytes in total,
# nested folders, sizes from a few hundred bytes to twice the mean), packs it both ways, then
# extracts each into a fresh folder QB_RUNS times, alternating the two, and prints the medians
# and their ratio (ours / tar; below 1.0 means faster than tar).
#
#   bench/archive/unzip_vs_tar.sh [path/to/quillbay]
# Environment: QB_FILES (2000), QB_MB (200), QB_RUNS (7), QB_WORK (a fresh folder under /tmp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qb="${1:-${QB_BUILD_DIR:-$root/build}/app/quillbay}"
files="${QB_FILES:-2000}"
mb="${QB_MB:-200}"
runs="${QB_RUNS:-7}"
work="${QB_WORK:-$(mktemp -d /tmp/qb-unzip-vs-tar-XXXXXX)}"
[ -x "$qb" ] || { echo "no quillbay executable at $qb (build the quillbay target)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

echo "building $files files, $mb MB in $work/tree"
mkdir -p "$work/tree"
head -c "$((mb * 1024 * 1024 + 1024 * 1024))" /dev/urandom > "$work/blob"
mean=$((mb * 1024 * 1024 / files))
offset=0
for ((i = 0; i < files; i++)); do
    # A size between mean/8 and about 2 * mean - mean/8, repeating, so that the sum is close to the total.
    size=$((mean / 8 + (i * 7919 % files) * (2 * mean - mean / 4) / files))
    dir="$work/tree/Res/g$((i % 16))/s$((i % 5))"
    name="f$i.ab"
    if [ $((i % 10)) -eq 0 ]; then
        dir="$work/tree/Lua/m$((i % 8))"
        name="f$i.lua.bytes"
    fi
    mkdir -p "$dir"
    dd if="$work/blob" of="$dir/$name" iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none
    offset=$(((offset + size) % (mb * 1024 * 1024)))
done
rm "$work/blob"
echo "tree: $(find "$work/tree" -type f | wc -l) files, $(du -sb "$work/tree" | cut -f1) bytes"

"$qb" pack archive "$work/tree" "$work/tree.qba"
tar -cf "$work/tree.tar" -C "$work/tree" .
ls -l "$work/tree.qba" "$work/tree.tar"

now() { date +%s%N; }
ours=()
theirs=()
for ((r = 0; r < runs; r++)); do
    rm -rf "$work/out-ours" "$work/out-tar"
    mkdir -p "$work/out-tar"
    t0=$(now)
    "$qb" pack unarchive --quiet "$work/tree.qba" "$work/out-ours"
    t1=$(now)
    tar -xf "$work/tree.tar" -C "$work/out-tar"
    t2=$(now)
    ours+=($(((t1 - t0) / 1000)))
    theirs+=($(((t2 - t1) / 1000)))
    echo "run $((r + 1)): quillbay $(((t1 - t0) / 1000000)) ms, tar $(((t2 - t1) / 1000000)) ms"
done
# The unpacked trees hold the same bytes (script files under their archived ".lua" names).
for f in $(cd "$work/out-tar" && find . -type f | head -50); do
    g="${f%.lua.bytes}"
    [ "$g" != "$f" ] && g="$g.lua"
    cmp -s "$work/out-tar/$f" "$work/out-ours/$g" || { echo "content differs: $f" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
mo=$(median "${ours[@]}")
mt=$(median "${theirs[@]}")
echo "median over $runs runs: quillbay pack unarchive $((mo / 1000)) ms, tar -xf $((mt / 1000)) ms"
awk -v a="$mo" -v b="$mt" 'BEGIN { printf "ratio quillbay / tar: %.2f\n", a / b }'
