#!/usr/bin/env bash
# Builds the demo content server's folder: the static files of demo/server, and a version file
# with the resource updates of demo/updates published one after the other by
# "quillbay pack publish", signed with the demo's key pair. The build's demo_server target runs
# it (after demo_bundles) into <build>/demo-server; "quillbay serve --root <build>/demo-server
# --port 8765" then serves the updates to the demo app.
#
#   build-demo-server.sh <quillbay> <out-folder> [<server URL>] [<key folder>] [<app package>]
#
# The server URL (default http://127.0.0.1:8765) is where the folder will be served: the
# archives' resUrl is <server URL>/res. The key pair is made once into <key folder> (default:
# demo/.keys, kept out of git and shared by every build folder of the source tree, so that the
# demo package matches the demo server of any build) and its public key is copied into the app
# package (default demo/app) as versionkey.pub, so that the demo app takes only this server's
# signed version file.
#
# Each update folder demo/updates/<version>/ holds
#   Lua/       scripts, as they go below the version cache's 64/Lua/
#   content/   files laid over the demo content (demo/content) before its bundles are rebuilt
#              with "quillbay pack build"; the bundles that come out different from the
#              previous state go into the update's Res/.
# Updates are published in version order, each over the content of the ones before it. An
# update that changes the catalogues (an asset added, moved or removed) is refused: the app
# reads its catalogues from its package only. "pack publish --package" checks each update
# against the app package too (its scripts compile, its bundles match the catalogues, the key
# is the package's) and refuses one that would undo an earlier update.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 <quillbay> <out-folder> [<server URL>] [<key folder>] [<app package>]" >&2
  exit 2
fi
qb="$1"
out="$2"
url="${3:-http://127.0.0.1:8765}"
keys="${4:-$root/demo/.keys}"
package="${5:-$root/demo/app}"
url="${url%/}"
# Absolute paths: the steps below change folders.
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
case "$qb" in /*) ;; *) qb="$(pwd)/$qb" ;; esac
mkdir -p "$keys"
keys="$(cd "$keys" && pwd)"
package="$(cd "$package" && pwd)"

# The key pair: made once; builds that run at the same time take turns making it.
(
  flock 9
  if [ ! -f "$keys/demo.key" ] || [ ! -f "$keys/versionkey.pub" ]; then
    rm -f "$keys/demo.key" "$keys/versionkey.pub"
    "$qb" pack keygen "$keys/demo.key" "$keys/versionkey.pub" >/dev/null
  fi
  if ! cmp -s "$keys/versionkey.pub" "$package/versionkey.pub"; then
    cp "$keys/versionkey.pub" "$package/versionkey.pub.tmp.$$"
    mv -f "$package/versionkey.pub.tmp.$$" "$package/versionkey.pub"
  fi
) 9>"$keys/.lock"

appVersion="$(sed -n 's/.*"version"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$package/version.txt" | head -n 1)"
if [ -z "$appVersion" ]; then
  echo "$0: no app version in $package/version.txt" >&2
  exit 1
fi

work="$(mktemp -d "$(dirname "$out")/.demo-server-work.XXXXXX")"
trap 'rm -rf "$work"' EXIT
site="$work/site"
mkdir -p "$site"
# The static files of the demo server (everything but its own hand-written version file).
(cd "$root/demo/server" && find . -mindepth 1 -maxdepth 1 ! -name version.txt -exec cp -R {} "$site/" \;)

state="$work/content"
cp -R "$root/demo/content" "$state"
previous="$package/Res"
catalogues="assetPathData.bytes dependenciesData.bytes addonPackageData.bytes addonDetailData.bytes"

for dir in $(find "$root/demo/updates" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort -V); do
  changed="$work/changed-$dir"
  mkdir -p "$changed"
  src="$root/demo/updates/$dir"
  if [ -d "$src/Lua" ]; then
    mkdir -p "$changed/64"
    cp -R "$src/Lua" "$changed/64/Lua"
  fi
  if [ -d "$src/content" ]; then
    cp -R "$src/content/." "$state/"
    built="$work/package-$dir"
    "$qb" pack build "$state" "$state/bundles.json" "$built" >/dev/null
    for catalogue in $catalogues; do
      if ! cmp -s "$built/Res/$catalogue" "$previous/$catalogue"; then
        echo "$0: update $dir changes $catalogue; an update may only change what the catalogues already name" >&2
        exit 1
      fi
    done
    (cd "$built/Res" && find . -type f -name '*.ab' -printf '%P\n') | while read -r bundle; do
      if ! cmp -s "$built/Res/$bundle" "$previous/$bundle"; then
        mkdir -p "$(dirname "$changed/Res/$bundle")"
        cp "$built/Res/$bundle" "$changed/Res/$bundle"
      fi
    done
    previous="$built/Res"
  fi
  # What publish says names the files as the author wrote them, not their copies in $work.
  said=0
  "$qb" pack publish "$site" "$changed" --version "$dir" --key "$keys/demo.key" --package "$package" \
    --app-version "$appVersion" --res-url "$url/res" >/dev/null 2>"$work/publish.err" || said=$?
  sed -e "s#$changed/64/Lua/#demo/updates/$dir/Lua/#g" \
    -e "s#$changed/Res/#the bundle built from demo/updates/$dir/content: Res/#g" "$work/publish.err" >&2
  if [ "$said" -ne 0 ]; then exit "$said"; fi
  echo "demo server: published $dir"
done

# The new folder replaces the old one whole (without the publisher's lock file).
rm -f "$site/.publish.lock"
rm -rf "$out.old"
if [ -d "$out" ]; then mv "$out" "$out.old"; fi
mv "$site" "$out"
rm -rf "$out.old"
echo "demo server: $out (resUrl $url/res, signed; its public key is $package/versionkey.pub)"
