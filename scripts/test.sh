#!/usr/bin/env bash
# Sets everything up (packages, configure, build), then runs the whole test suite in parallel.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 300 "$@"
