#!/usr/bin/env bash
# Downloads 100 MB from `quillbay serve` on loopback with curl and through engine::WebRequest in
# a 30 fps frame loop (bench_net), one download of each in turn, RUNS times, and prints the
# medians and their ratios to curl's own time_total (curl -o /dev/null -w %{time_total}): the
# request into memory as the app makes it, seen done at a frame, and the same without the
# download buffer (the body counted, not kept).
#
#   bench/net/download_vs_curl.sh [BUILD_DIR]      (RUNS=9 by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
runs="${RUNS:-9}"
quillbay="$build/app/quillbay"
bench="$build/bench/net/bench_net"
for f in "$quillbay" "$bench"; do
  [[ -x "$f" ]] || { echo "missing $f (build the quillbay and bench_net targets)" >&2; exit 2; }
done
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 2; }

tmp="$(mktemp -d /tmp/qb-download-XXXXXX)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

head -c 104857600 /dev/urandom > "$tmp/big.bin"
"$quillbay" serve --root "$tmp" > "$tmp/serve.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  grep -q 'http://' "$tmp/serve.log" && break
  sleep 0.05
done
base="$(grep -o 'http://[^ ]*' "$tmp/serve.log" | head -1)"
[[ -n "$base" ]] || { echo "quillbay serve did not start:" >&2; cat "$tmp/serve.log" >&2; exit 1; }
url="${base}big.bin"
echo "source: $url (100 MB), $runs runs each, in turn"

curl -s -o /dev/null "$url"  # warm the page cache
for ((r = 1; r <= runs; r++)); do
  curl -s -o /dev/null -w '%{time_total}\n' "$url" >> "$tmp/curl"
  out="$(QB_BENCH_URL="$url" QB_BENCH_RUNS=1 "$bench" --benchmark_filter='WebRequest_NetworkThread_(NoBuffer_)?30fps' \
          --benchmark_min_time=0 2>/dev/null)"
  echo "$out" | awk '$1 == "webrequest_thread_observed" { print $2 }' >> "$tmp/buffer"
  echo "$out" | awk '$1 == "webrequest_thread_nobuffer_observed" { print $2 }' >> "$tmp/nobuffer"
  echo "run $r: curl $(tail -1 "$tmp/curl") s, WebRequest $(tail -1 "$tmp/buffer") s, without buffer $(tail -1 "$tmp/nobuffer") s"
done

median() { sort -g "$1" | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
c="$(median "$tmp/curl")"
b="$(median "$tmp/buffer")"
n="$(median "$tmp/nobuffer")"
echo
printf 'median of %d: curl time_total                   %.4f s\n' "$runs" "$c"
printf 'median of %d: WebRequest into memory, at a frame %.4f s   ratio %.2f\n' "$runs" "$b" "$(awk -v a="$b" -v b="$c" 'BEGIN { print a / b }')"
printf 'median of %d: WebRequest without the buffer      %.4f s   ratio %.2f\n' "$runs" "$n" "$(awk -v a="$n" -v b="$c" 'BEGIN { print a / b }')"
