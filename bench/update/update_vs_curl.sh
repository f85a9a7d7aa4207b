#!/usr/bin/env bash
# A hot update of 100 MB in two archives over loopback, side by side with what a shell script
# would do for the same content: for each archive "curl -o", "md5sum" and "tar -x".
#
# Ours is the update command as the start sequence runs it (bench/update/update_driver: the
# 30 fps frame loop, the download streamed to the staging folder and hashed on the way, the
# digest check, staging, unpacking, the flush of its own files to storage and the record), against
# "quillbay serve" on 127.0.0.1. The baseline fetches the same files as tar archives from the
# same server. Both sides write below the same folder, run in turn (ours first on odd runs,
# the baseline first on even ones), and are timed whole (wall clock) with their peak memory
# (/usr/bin/time). Ours flushes the unpacked files (only those) to storage before it records an update; so
# a second baseline adds "sync -f" after each "tar -x", the same durability in shell terms. Prints the medians and the ratios ours / baseline; then, unless QB_BIG_MB=0,
# the peak memory of one update of a single archive of QB_BIG_MB megabytes (1024 by default).
#
#   bench/update/update_vs_curl.sh [BUILD_DIR]
# Environment: QB_RUNS (7), QB_MB (100, split over the two archives), QB_BIG_MB (1024),
#              QB_WORK (a fresh folder under /tmp)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${QB_BUILD_DIR:-$root/build}}"
runs="${QB_RUNS:-7}"
mb="${QB_MB:-100}"
big_mb="${QB_BIG_MB:-1024}"
quillbay="$build/app/quillbay"
driver="$build/bench/update/update_driver"
for f in "$quillbay" "$driver"; do
  [[ -x "$f" ]] || { echo "missing $f (build the quillbay and update_driver targets)" >&2; exit 2; }
done
for tool in curl md5sum tar; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }

work="${QB_WORK:-$(mktemp -d /tmp/qb-update-XXXXXX)}"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill -TERM "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n "${QB_KEEP:-}" ]] && trap - EXIT
mkdir -p "$work/server" "$work/src"

# Two archives of mb/2 megabytes each: 64 files of varied sizes in nested folders.
make_tree() {  # folder megabytes seed
  local folder="$1" total=$(($2 * 1024 * 1024)) files=64 i size dir
  local mean=$((total / files)) left=$total
  for ((i = 0; i < files; i++)); do
    size=$((mean / 2 + (i * 7919 % files) * mean / files))
    ((i == files - 1)) && size=$left
    ((size > left)) && size=$left
    left=$((left - size))
    dir="$folder/Res/g$((i % 4))"
    ((i % 8 == 0)) && dir="$folder/Lua/m$((i % 3))"
    mkdir -p "$dir"
    head -c "$size" /dev/urandom > "$dir/f$3_$i.bytes"
  done
}

# version_file out resUrl archive...: the server's version file listing the archives.
version_file() {
  local out="$1" res="$2" first=1 a n=0
  shift 2
  {
    printf '{"version":"1.0.0","resUrl":"%s","forceUpdate":false,"foreceVersion":"","appUrl":"","resVersions":[' "$res"
    for a in "$@"; do
      n=$((n + 1))
      ((first)) || printf ','
      first=0
      printf '{"version":"1.0.%d","url":"%s","md5":"%s","size":%d,"forceUpdate":false}' \
        "$n" "$(basename "$a")" "$(md5sum "$a" | cut -d' ' -f1)" "$(stat -c %s "$a")"
    done
    printf ']}'
  } > "$out"
}

echo "building 2 archives of $((mb / 2)) MB in $work"
for k in 1 2; do
  make_tree "$work/src/a$k" $((mb / 2)) "$k"
  "$quillbay" pack archive "$work/src/a$k" "$work/server/res_$k.qba" > /dev/null
  tar -cf "$work/server/res_$k.tar" -C "$work/src/a$k" .
done

"$quillbay" serve --root "$work/server" > "$work/serve.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  grep -q 'http://' "$work/serve.log" && break
  sleep 0.05
done
base="$(grep -o 'http://[^ ]*' "$work/serve.log" | head -1)"
base="${base%/}"
[[ -n "$base" ]] || { echo "quillbay serve did not start:" >&2; cat "$work/serve.log" >&2; exit 1; }
version_file "$work/version.json" "$base" "$work/server/res_1.qba" "$work/server/res_2.qba"
echo "server: $base, $runs runs of each side, in turn"

# timed NAME COMMAND...: appends "seconds peak-KiB" of one run to $work/NAME.
timed() {
  local name="$1" t0 t1
  shift
  sync
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/peak" "$@" > "$work/out.$name" 2>&1 || { echo "$name failed:" >&2; cat "$work/out.$name" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $(tail -1 "$work/peak")" >> "$work/$name"
}

ours() {
  rm -rf "$work/data"
  timed ours "$driver" "$work/data" "$work/version.json"
  grep -q "2 of 2 entries recorded" "$work/out.ours" || { echo "the update did not record both entries:" >&2; cat "$work/out.ours" >&2; exit 1; }
}
baseline() {  # [sync]
  local name=baseline flush=:
  if [[ "${1:-}" == sync ]]; then name=synced; flush="sync -f"; fi
  rm -rf "$work/base"
  mkdir -p "$work/base/out"
  timed "$name" bash -c '
    set -e
    for k in 1 2; do
      curl -sf -o "$2/res_$k.tar" "$1/res_$k.tar"
      md5sum "$2/res_$k.tar" > /dev/null
      tar -xf "$2/res_$k.tar" -C "$2/out"
      $3 "$2/out"
    done' _ "$base" "$work/base" "$flush"
}

ours > /dev/null 2>&1 || true  # warm the page cache and the server
rm -f "$work/ours"
for ((r = 1; r <= runs; r++)); do
  if ((r % 2)); then ours; baseline; baseline sync; else baseline sync; baseline; ours; fi
  echo "run $r: ours $(tail -1 "$work/ours" | cut -d' ' -f1) s, baseline $(tail -1 "$work/baseline" | cut -d' ' -f1) s," \
    "with sync -f $(tail -1 "$work/synced" | cut -d' ' -f1) s"
done
unpacked="$(find "$work/data" -name f1_0.bytes | head -1)"
[[ -n "$unpacked" ]] && cmp "$unpacked" "$work/src/a1/Lua/m0/f1_0.bytes" || { echo "the update did not unpack the files" >&2; exit 1; }

median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ot="$(median "$work/ours" 1)"; bt="$(median "$work/baseline" 1)"; st="$(median "$work/synced" 1)"
om="$(median "$work/ours" 2)"; bm="$(median "$work/baseline" 2)"
echo
printf 'median of %d, %d MB in two archives:\n' "$runs" "$mb"
printf '  ours (update command)            %8.4f s  peak %7d KiB\n' "$ot" "$om"
printf '  curl -o + md5sum + tar -x        %8.4f s  peak %7d KiB (largest single process)\n' "$bt" "$bm"
printf '  the same, sync -f after each tar -x %8.4f s\n' "$st"
printf '  ratio ours / baseline: time %.2f (%.2f against the synced baseline)\n' \
  "$(awk -v a="$ot" -v b="$bt" 'BEGIN { print a / b }')" "$(awk -v a="$ot" -v b="$st" 'BEGIN { print a / b }')"

if ((big_mb > 0)); then
  echo
  echo "one archive of $big_mb MB"
  rm -rf "$work/src" "$work/base" "$work/data" "$work/server/"*.tar "$work/server/"*.qba
  mkdir -p "$work/src/big/Res"
  head -c $((big_mb * 1024 * 1024)) /dev/urandom > "$work/src/big/Res/big.bytes"
  "$quillbay" pack archive "$work/src/big" "$work/server/res_1.qba" > /dev/null
  rm -rf "$work/src"
  version_file "$work/version.json" "$base" "$work/server/res_1.qba"
  /usr/bin/time -v "$driver" "$work/data" "$work/version.json" > "$work/out.big" 2> "$work/time.big" ||
    { cat "$work/out.big" "$work/time.big" >&2; exit 1; }
  grep '^update:' "$work/out.big"
  grep 'Maximum resident set size' "$work/time.big" | sed 's/^\s*/  /'
fi
