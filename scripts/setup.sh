#!/usr/bin/env bash
# Installs every Debian package the project needs that is missing, then configures (warnings
# are errors here, QB_WERROR=OFF to turn that off) and builds.
# Safe to run again: installed packages are skipped and the build is incremental.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$root/scripts/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs="$(nproc)"
# Optimised as a release, with line tables only (-g1): backtraces and profiles still name
# files and lines, and a clean build costs about a quarter less than with full debug
# information. QB_DEBUG_INFO=full, or QB_BUILD_TYPE=Debug, for a debugger (a new build folder).
flags=()
if [ "${QB_BUILD_TYPE:-RelWithDebInfo}" = RelWithDebInfo ] && [ "${QB_DEBUG_INFO:-lines}" = lines ]; then
  flags+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QB_BUILD_TYPE:-RelWithDebInfo}" \
    -DQB_WERROR="${QB_WERROR:-ON}" "${flags[@]}"
fi
# The default build includes the demo app's bundles (demo/app/Res, see scripts/build-demo.sh).
cmake --build "$build" -j "$jobs"
