#!/usr/bin/env bash
# Sets everything up (packages, configure, build), then boots the shell on the demo app against
# its local content server: "quillbay serve" serves demo/server on a free loopback port while
# the shell runs headless on simulated time with the server's URL in QB_CONTENT_SERVER. The
# server is stopped on exit; the exit code is the shell's.
#   QB_BUILD_DIR    the build folder (default: build/)
#   QB_DEMO_DATA    the demo's persistent data folder (default: <build>/demo-data)
#   QB_DEMO_FRAMES  the frame limit of the run (default: 600: the start sequence's fixed waits,
#                   about 240 frames, then the demo's own steps)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
qb="$build/app/quillbay"
data="${QB_DEMO_DATA:-$build/demo-data}"
mkdir -p "$data"

# The server picks a free port itself (--port 0) and prints its URL on the first line.
serverLog="$(mktemp "${TMPDIR:-/tmp}/quillbay-serve.XXXXXX")"
serverPid=""
stopServer() {
  if [ -n "$serverPid" ]; then
    kill -TERM "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=""
  fi
  rm -f "$serverLog"
}
trap stopServer EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$qb" serve --root "$root/demo/server" --port 0 --host 127.0.0.1 >"$serverLog" 2>&1 &
serverPid=$!

url=""
for _ in $(seq 1 50); do
  url="$(sed -n 's|^Serving .* on \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$serverLog")"
  if [ -n "$url" ] && curl -fsS --max-time 1 -o /dev/null "$url/version.txt"; then
    break
  fi
  url=""
  if ! kill -0 "$serverPid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "demo: the content server did not start:" >&2
  cat "$serverLog" >&2
  exit 1
fi
echo "demo: content server on $url"

code=0
QB_CONTENT_SERVER="$url" "$qb" run "$root/demo/app" --data "$data" --headless --simulated \
  --agree-privacy --frames "${QB_DEMO_FRAMES:-600}" || code=$?
exit "$code"
