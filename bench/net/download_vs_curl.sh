#!/usr/bin/env bash
# Downloads 100 MB from `quillbay serve` on loopback with `curl -o /dev/null` and through
# engine::WebRequest in a 30 fps frame loop (bench_net), several times each, and prints the
# mean times and their ratio.
#
#   bench/net/download_vs_curl.sh [BUILD_DIR]      (RUNS=10 by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
runs="${RUNS:-10}"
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
echo "source: $url (100 MB), $runs runs each"

curl -s -o /dev/null "$url"  # warm the page cache
curl_times=()
for _ in $(seq 1 "$runs"); do
  curl_times+=("$(curl -s -o /dev/null -w '%{time_total}' "$url")")
done
curl_mean="$(printf '%s\n' "${curl_times[@]}" | awk '{ s += $1 } END { printf "%.4f", s / NR }')"

out="$(QB_BENCH_URL="$url" "$bench" --benchmark_filter='CurlCommand|WebRequest_NetworkThread_30fps' \
        --benchmark_min_time=0 2>/dev/null)"
echo "$out" | grep -E '^BM_|^  [a-z_]+ ' || true
wr_transfer="$(echo "$out" | awk '$1 == "webrequest_thread_transfer" { print $2 }')"
wr_observed="$(echo "$out" | awk '$1 == "webrequest_thread_observed" { print $2 }')"

echo
printf 'curl -o /dev/null (time_total)     %s s\n' "$curl_mean"
printf 'WebRequest, last byte in           %s s   ratio %s\n' "$wr_transfer" \
  "$(awk -v a="$wr_transfer" -v b="$curl_mean" 'BEGIN { printf "%.2f", a / b }')"
printf 'WebRequest, seen done at a frame   %s s   ratio %s\n' "$wr_observed" \
  "$(awk -v a="$wr_observed" -v b="$curl_mean" 'BEGIN { printf "%.2f", a / b }')"
