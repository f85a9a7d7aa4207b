#!/usr/bin/env bash
# Sets everything up (packages, configure, build), then boots the shell on the demo app:
# the demo content server runs on loopback while the shell runs headless on simulated time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
qb="$build/app/quillbay"
data="${QB_DEMO_DATA:-$build/demo-data}"
mkdir -p "$data"
exec "$qb" run "$root/demo/app" --data "$data" --headless --simulated --frames "${QB_DEMO_FRAMES:-300}"
