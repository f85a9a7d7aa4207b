#!/usr/bin/env bash
# Builds the demo app's bundles and catalogues from demo/content into demo/app/Res with
# "quillbay pack build", after copying the system's UI font into the content folder. Fast and safe to run again: it does nothing when demo/app/Res is newer
# than every content file and the tool (pass --force to build anyway), and a build that is
# refused leaves demo/app/Res as it was.
#   QB_BUILD_DIR  the build folder (default: build/); configured and the tool built when needed
#   QB_QUILLBAY   a quillbay executable to use instead of building one
#   QB_UI_FONT    the font file to use instead of the system's WenQuanYi Micro Hei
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

# The UI font is the system's WenQuanYi Micro Hei (Debian package fonts-wqy-microhei), copied
# into the content folder as a data asset of the shared UI bundle; it is not kept in git.
font_src="${QB_UI_FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}"
font_dst="$content/Assets/Tovik/Res/UI/Fonts/wqy-microhei.ttc.bytes"
if [ ! -f "$font_src" ]; then
  echo "build-demo: the UI font $font_src is missing (install fonts-wqy-microhei)" >&2
  exit 1
fi
if ! cmp -s "$font_src" "$font_dst"; then
  mkdir -p "$(dirname "$font_dst")"
  cp "$font_src" "$font_dst.tmp" && mv "$font_dst.tmp" "$font_dst"
fi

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
