#!/usr/bin/env bash
# Writes the demo for another port: a copy of the app package whose start-up files name
# http://127.0.0.1:<port> (its big folders are links to demo/app's), and a content server's
# folder published for that address (scripts/build-demo-server.sh: the static files, the
# updates of demo/updates, signed with the demo's key demo/.keys/demo.key). The demo's own
# address, 8765, is often taken on a shared machine; serve and run the copy instead:
#
#   scripts/demo-site.sh 8790 /tmp/demo-8790
#   build/app/quillbay serve --root /tmp/demo-8790/site --port 8790 &
#   QB_CONTENT_SERVER=http://127.0.0.1:8790 build/app/quillbay run /tmp/demo-8790/app --data "$(mktemp -d)"
#
#   demo-site.sh <port> <out-folder> [<quillbay>]
#
# <out-folder>/app and <out-folder>/site are made anew (the folder may exist). <quillbay> is
# the executable (default: $QB_BUILD_DIR/app/quillbay, QB_BUILD_DIR defaulting to build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ] || [ "$1" -gt 65535 ]; then
  echo "usage: $0 <port 1-65535> <out-folder> [<quillbay>]" >&2
  exit 2
fi
port="$1"
out="$2"
qb="${3:-${QB_BUILD_DIR:-$root/build}/app/quillbay}"
if [ ! -x "$qb" ]; then
  echo "$0: no quillbay executable at $qb (build first: ./scripts/setup.sh)" >&2
  exit 1
fi
demo="http://127.0.0.1:8765"
url="http://127.0.0.1:$port"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/app" "$out/site"
mkdir -p "$out/app"
for entry in "$root/demo/app"/*; do
  name="$(basename "$entry")"
  case "$name" in
    *.txt) sed "s|$demo|$url|g" "$entry" >"$out/app/$name" ;;
    *) ln -s "$entry" "$out/app/$name" ;;
  esac
done
"$root/scripts/build-demo-server.sh" "$qb" "$out/site" "$url" "$root/demo/.keys" "$out/app" >/dev/null
sed -i "s|$demo|$url|g" "$out/site/config.json"
echo "demo for $url: app package $out/app, server folder $out/site"
