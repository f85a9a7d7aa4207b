#!/usr/bin/env bash
# "quillbay pack archive" and "quillbay pack unarchive" side by side with tar on the same tree:
# packing against "tar -cf", unpacking against a tar that does the same work (no owners, modes or
# times set on the files, 1 MiB records: tar -x -b 2048 -m --no-same-owner --no-same-permissions).
# The two sides run in turn (ours first on odd runs, tar first on even ones), every unpacked file
# is compared, and the medians of wall time and peak memory (/usr/bin/time) are printed with the
# ratios ours / tar.
#
#   bench/archive/archive_vs_tar.sh [path/to/quillbay]
# Environment:
#   QB_SHAPE  tree (QB_FILES files, QB_MB megabytes in nested folders) or big (one file of
#             QB_MB megabytes); default tree
#   QB_FILES (2000), QB_MB (200; 900 for big), QB_RUNS (7), QB_WORK (a fresh folder under /tmp)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qb="${1:-${QB_BUILD_DIR:-$root/build}/app/quillbay}"
shape="${QB_SHAPE:-tree}"
files="${QB_FILES:-2000}"
if [ "$shape" = big ]; then mb="${QB_MB:-900}"; else mb="${QB_MB:-200}"; fi
runs="${QB_RUNS:-7}"
work="${QB_WORK:-$(mktemp -d /tmp/qb-archive-vs-tar-XXXXXX)}"
[ -x "$qb" ] || { echo "no quillbay executable at $qb (build the quillbay target)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree"
if [ "$shape" = big ]; then
    echo "building one file of $mb MB in $work/tree"
    mkdir -p "$work/tree/Res"
    head -c "$((mb * 1024 * 1024))" /dev/urandom > "$work/tree/Res/big.ab"
else
    echo "building $files files, $mb MB in $work/tree"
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
fi
echo "tree: $(find "$work/tree" -type f | wc -l) files, $(du -sb "$work/tree" | cut -f1) bytes"

# run NAME COMMAND...: appends "microseconds peak-KiB" of one run to $work/NAME.
run() {
    local name="$1"
    shift
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000)) $(tail -1 "$work/peak")" >> "$work/$name"
}
pack_ours() { run pack-ours "$qb" pack archive "$work/tree" "$work/tree.qba"; }
pack_tar() { run pack-tar tar -cf "$work/tree.tar" -C "$work/tree" .; }
unpack_ours() { rm -rf "$work/out-ours"; run unpack-ours "$qb" pack unarchive --quiet "$work/tree.qba" "$work/out-ours"; }
unpack_tar() {
    rm -rf "$work/out-tar"
    mkdir -p "$work/out-tar"
    run unpack-tar tar -x -b 2048 -m --no-same-owner --no-same-permissions -f "$work/tree.tar" -C "$work/out-tar"
}

# Digest of every file of a folder by path, script files under their archived ".lua" names.
digests() { (cd "$1" && find . -type f -print0 | xargs -0 -r md5sum | sed 's/\.lua\.bytes$/.lua/' | LC_ALL=C sort -k2); }

rm -f "$work"/pack-* "$work"/unpack-*
for ((r = 1; r <= runs; r++)); do
    rm -f "$work/tree.qba" "$work/tree.tar"
    sync
    if ((r % 2)); then pack_ours; pack_tar; else pack_tar; pack_ours; fi
    if ((r % 2)); then unpack_ours; unpack_tar; else unpack_tar; unpack_ours; fi
    echo "run $r: pack $(tail -1 "$work/pack-ours" | cut -d' ' -f1) us vs tar $(tail -1 "$work/pack-tar" | cut -d' ' -f1) us," \
         "unpack $(tail -1 "$work/unpack-ours" | cut -d' ' -f1) us vs tar $(tail -1 "$work/unpack-tar" | cut -d' ' -f1) us"
    if ! diff <(digests "$work/out-tar") <(digests "$work/out-ours") > "$work/diff"; then
        echo "run $r: the unpacked trees differ:" >&2
        head -20 "$work/diff" >&2
        exit 1
    fi
done
echo "every file of every run checked: $(digests "$work/out-ours" | wc -l) files the same as tar's"

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
col() { cut -d' ' -f"$2" "$work/$1" | median; }
report() {
    local what="$1" baseline="$2"
    local to tt mo mt
    to=$(col "$what-ours" 1)
    tt=$(col "$what-tar" 1)
    mo=$(col "$what-ours" 2)
    mt=$(col "$what-tar" 2)
    printf '%-7s median of %d: ours %8.1f ms, %-66s %8.1f ms, ratio %.2f; peak ours %6.1f MiB, tar %6.1f MiB\n' \
        "$what" "$runs" "$(awk -v a="$to" 'BEGIN{print a/1000}')" "$baseline" "$(awk -v a="$tt" 'BEGIN{print a/1000}')" \
        "$(awk -v a="$to" -v b="$tt" 'BEGIN{print a/b}')" "$(awk -v a="$mo" 'BEGIN{print a/1024}')" "$(awk -v a="$mt" 'BEGIN{print a/1024}')"
}
report pack "tar -cf"
report unpack "tar -x -b 2048 -m --no-same-owner --no-same-permissions"
