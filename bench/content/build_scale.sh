#!/usr/bin/env bash
# "quillbay pack build" at scale: QB_ASSETS small assets (text and bytes, 200 lesson folders
# of 10 sub-folders each) built with three descriptions of the same 200 bundles, and the time per
# asset of each:
#   folders   "Assets/Lk/"
#   patterns  "Assets/Lk/**/*.txt", "Assets/Lk/S*/*.bytes"
#   leading   "**/Lk/**" (a pattern whose first step is a wildcard)
# Each description is built QB_RUNS times, alternating; medians of wall time and peak memory
# (/usr/bin/time) are printed, with the ratio of each description to the folder one (a build
# that is linear in the assets gives about 1.0 whatever the description).
#
#   bench/content/build_scale.sh [path/to/quillbay]
# Environment: QB_ASSETS (200000), QB_RUNS (3), QB_WORK (a fresh folder under /tmp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qb="${1:-${QB_BUILD_DIR:-$root/build}/app/quillbay}"
assets="${QB_ASSETS:-200000}"
runs="${QB_RUNS:-3}"
work="${QB_WORK:-$(mktemp -d /tmp/qb-build-scale-XXXXXX)}"
[ -x "$qb" ] || { echo "no quillbay executable at $qb (build the quillbay target)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

echo "making $assets assets in $work/content"
for ((k = 0; k < 200; k++)); do
    for ((j = 0; j < 10; j++)); do mkdir -p "$work/content/Assets/L$k/S$j"; done
done
for ((i = 0; i < assets; i++)); do
    k=$((i % 200))
    j=$((i / 200 % 10))
    if ((i / 200 % 4)); then ext=txt; else ext=bytes; fi
    printf 'asset %d of lesson %d\n' "$i" "$k" > "$work/content/Assets/L$k/S$j/a$i.$ext"
done

describe() {  # describe KIND FILE
    {
        echo '{"bundles": {'
        for ((k = 0; k < 200; k++)); do
            ((k)) && echo ','
            case "$1" in
                folders) printf '"l%d.ab": ["Assets/L%d/"]' "$k" "$k" ;;
                patterns) printf '"l%d.ab": ["Assets/L%d/**/*.txt", "Assets/L%d/S*/*.bytes"]' "$k" "$k" "$k" ;;
                leading) printf '"l%d.ab": ["**/L%d/**"]' "$k" "$k" ;;
            esac
        done
        echo '}}'
    } > "$2"
}
kinds=(folders patterns leading)
for kind in "${kinds[@]}"; do describe "$kind" "$work/$kind.json"; done

for ((r = 1; r <= runs; r++)); do
    for kind in "${kinds[@]}"; do
        rm -rf "$work/out-$kind"
        t0=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/peak" "$qb" pack build "$work/content" "$work/$kind.json" "$work/out-$kind" > "$work/log-$kind"
        t1=$(date +%s%N)
        echo "$(((t1 - t0) / 1000)) $(tail -1 "$work/peak")" >> "$work/times-$kind"
        grep -q "$assets assets" "$work/log-$kind" || { echo "$kind: the build did not hold $assets assets:" >&2; head -3 "$work/log-$kind" >&2; exit 1; }
    done
    kinds=("${kinds[@]:1}" "${kinds[0]}")  # rotate the order between runs
done

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
base=$(cut -d' ' -f1 "$work/times-folders" | median)
for kind in folders patterns leading; do
    t=$(cut -d' ' -f1 "$work/times-$kind" | median)
    m=$(cut -d' ' -f2 "$work/times-$kind" | median)
    awk -v k="$kind" -v t="$t" -v m="$m" -v n="$assets" -v b="$base" -v r="$runs" \
        'BEGIN { printf "%-8s median of %d: %8.2f s, %6.1f us per asset, peak %7.1f MiB, ratio to folders %.2f\n", k, r, t / 1e6, t / n, m / 1024, t / b }'
done
