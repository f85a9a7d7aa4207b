#!/usr/bin/env bash
# Decoding three minutes of music: the engine's decoder (libmpg123 from memory) beside
# libsndfile's reading of the same MP3, in one run, five repetitions; prints the medians and
# their ratio. Needs sox and lame to make the file.
#   QB_BUILD_DIR  the build folder (default: build/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tmp/music.wav" synth 180 pluck C4 pluck E4 remix 1 2 tremolo 3 40 vol 0.5
lame --quiet -b 128 "$tmp/music.wav" "$tmp/music.mp3"
QB_BENCH_MP3="$tmp/music.mp3" "$build/bench/audio/bench_audio" --benchmark_filter=Decode \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json > "$tmp/out.json"
python3 - "$tmp/out.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
en, sf = runs["BM_DecodeMp3_Engine"], runs["BM_DecodeMp3_Sndfile"]
print(f"3 min of 128 kbit/s stereo MP3, median of 5: engine (libmpg123) {en['real_time']:.1f} ms, "
      f"libsndfile {sf['real_time']:.1f} ms, engine / libsndfile {en['real_time'] / sf['real_time']:.2f}; "
      f"PCM {en['pcm_MB']:.1f} MB")
PY
