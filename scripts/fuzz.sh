#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang-14 under ASan and UBSan into build-fuzz/ and
# runs each one for a given time, one after the other.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      SECONDS per target (default 60), all targets by default
#   QB_FUZZ_PARALLEL=N                         N targets at a time (default 1)
#
# Seeds come from fuzz/corpus/<target>/ (read only); what the fuzzer adds goes to
# build-fuzz/corpus/<target>/ and crashes to build-fuzz/artifacts/<target>/. Each target ends
# with a line "fuzz <target>: N runs, R exec/s, ..." and the script exits with 1 if any target
# crashed. Needs clang-14 and libclang-rt-14-dev (not part of the default test run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
all=(archive archive_file catalogues version config bundle skeleton_json skeleton_binary host_message
     audio_mpeg audio_sndfile image rich_text http_headers serve_request notes)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all[@]}"); fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
flags+=" -fsanitize-coverage-ignorelist=$root/fuzz/coverage-ignore.txt"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DQB_FUZZ=ON -DQB_WERROR=OFF -DQB_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${QB_JOBS:-8}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
# Leaks inside system libraries only (scripts/lsan.supp says which and why).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# One target: runs it, prints its line, and returns 1 when it crashed.
run_target() {
  local t="$1" log="$build/fuzz-$1.log" seeds="$root/fuzz/corpus/$1" rc
  [ -d "$seeds" ] || seeds="$root/fuzz/corpus/${t%_*}"
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  set +e
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" "$seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" >"$log" 2>&1
  rc=$?
  set -e
  stat() { grep -o "stat::$1: *[0-9]*" "$log" | tail -1 | grep -o '[0-9]*$' || echo 0; }
  local cov
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  echo "fuzz $t: $(stat number_of_executed_units) runs, $(stat average_exec_per_sec) exec/s," \
       "coverage $cov edges, $(stat new_units_added) new inputs, exit $rc (log $log)"
  if [ "$rc" -ne 0 ]; then
    ls "$build/artifacts/$t" | sed "s|^|  crash input: $build/artifacts/$t/|"
    return 1
  fi
}

# QB_FUZZ_PARALLEL targets at a time (default 1: one after the other).
status=0
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "${QB_FUZZ_PARALLEL:-1}" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
