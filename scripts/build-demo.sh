#!/usr/bin/env bash
# Builds the demo app's bundles and catalogues from demo/content into demo/app/Res with
# "quillbay pack build". Fast and safe to run again: it does nothing when demo/app/Res is newer
# than every content file and the tool (pass --force to build anyway), and a build that is
# refused leaves demo/app/Res as it was.
#   QB_BUILD_DIR  the build folder (default: build/); configured and the tool built when needed
#   QB_QUILLBAY   a quillbay executable to use instead of building one
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
content="$root/demo/content"
description="$content/bundles.json"
package="$root/demo/app"
stamp="$package/Res/assetPathData.bytes"

force=0
for arg in "$@"; do
  case "$arg" in
    --force) force=1 ;;
    *) echo "usage: $0 [--force]" >&2; exit 2 ;;
  esac
done

qb="${QB_QUILLBAY:-}"
if [ -z "$qb" ]; then
  qb="$build/app/quillbay"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QB_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  fi
  cmake --build "$build" --target quillbay >/dev/null
fi

if [ "$force" -eq 0 ] && [ -f "$stamp" ] && [ ! "$qb" -nt "$stamp" ] &&
   [ -z "$(find "$content" -newer "$stamp" -print -quit)" ]; then
  echo "build-demo: demo/app/Res is up to date"
  exit 0
fi
"$qb" pack build "$content" "$description" "$package"
