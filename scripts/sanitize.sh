#!/usr/bin/env bash
# Builds the whole suite under a sanitizer in a build folder of its own and runs it.
#
#   scripts/sanitize.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh tsan     ThreadSanitizer, in build-tsan/
#   extra arguments go to ctest (-R Archive, --repeat until-fail:3, ...)
#
# The compiler is the default one (g++), so what is checked is what the ordinary build
# compiles. Warnings are not errors here: sanitizer instrumentation makes g++ warn about code
# that it accepts otherwise. Benchmarks are not built. Any report fails the test it came from.
# Not part of ./scripts/test.sh; see docs/testing.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-}"
shift || true
case "$kind" in
  asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" ;;
  tsan) flags="-fsanitize=thread" ;;
  *) echo "usage: $0 asan|tsan [ctest arguments]" >&2; exit 2 ;;
esac
build="${QB_SANITIZE_BUILD_DIR:-$root/build-$kind}"
jobs="${QB_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DQB_WERROR=OFF -DQB_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs"
QB_BUILD_DIR="$build" "$root/scripts/build-demo.sh" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks inside system libraries only (scripts/lsan.supp says which and why).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp}"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 "$@"
