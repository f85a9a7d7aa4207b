#!/usr/bin/env bash
# Builds the demo app's bundles and catalogues from demo/content into demo/app/Res with
# "quillbay pack build". This is the build's demo_bundles target (part of the default build),
# so it does nothing when demo/app/Res is newer than every content file and the tool; pass
# --force to build anyway. A build that is refused leaves demo/app/Res as it was. The target
# first copies the UI font (fonts-wqy-microhei) into demo/content, see cmake/DemoBundles.cmake.
#   QB_BUILD_DIR  the build folder (default: build/); configured when needed
#   QB_UI_FONT    the font file to use instead of the system's WenQuanYi Micro Hei
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
package="$root/demo/app"

force=0
for arg in "$@"; do
  case "$arg" in
    --force) force=1 ;;
    *) echo "usage: $0 [--force]" >&2; exit 2 ;;
  esac
done

font=()
if [ -n "${QB_UI_FONT:-}" ]; then font=(-DQB_UI_FONT="$QB_UI_FONT"); fi
if [ ! -f "$build/build.ninja" ] || ((${#font[@]})); then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QB_BUILD_TYPE:-RelWithDebInfo}" "${font[@]}" >/dev/null
fi
if [ "$force" -eq 1 ]; then
  rm -f "$package/Res/assetPathData.bytes"
fi
cmake --build "$build" --target demo_bundles
