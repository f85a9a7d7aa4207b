#!/usr/bin/env bash
# The demo app end to end. Sets everything up (packages, configure, build; the build publishes
# the demo's two resource updates, signed, into <build>/demo-server), serves that folder with
# "quillbay serve" on the demo's server address, http://127.0.0.1:8765 (the one the demo's
# start-up files and its signed version file name: the configuration endpoint, the version
# file, the archives, the error-log endpoint), and starts the demo app twice on one data folder:
#   1. a fresh folder: privacy consent, the splash, the configuration from the server, the
#      version check, the update dialog with its size, the download with its bar, bytes and
#      speed, the unpacking, then Main, whose first screen names the script and asset versions
#      that run (1.0.2, the second update's);
#   2. the same folder again: no consent question, no dialog, the updated versions at once.
# At a terminal the consent and the dialog are asked there; otherwise this script answers them
# (--agree-privacy, --answer confirm) and says so. The runs use the real clock (a person
# watches) and open a window when a display exists. The server is stopped on exit; the exit
# code is that of the first run that failed.
#   QB_BUILD_DIR      the build folder (default: build/)
#   QB_DEMO_DATA      the data folder of both runs (default: a fresh temporary folder, removed
#                     on exit)
#   QB_DEMO_FRAMES    the frame limit of each run (default: 3000, 100 s at 30 frames a second)
#   QB_DEMO_HEADLESS  1: no window even when a display exists
#   QB_DEMO_SIMULATED 1: run on simulated time (as the tests do), without waiting
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
qb="$build/app/quillbay"
site="$build/demo-server"
address="127.0.0.1"
port="8765"
url="http://$address:$port"

serverLog="$(mktemp "${TMPDIR:-/tmp}/quillbay-serve.XXXXXX")"
serverPid=""
data="${QB_DEMO_DATA:-}"
freshData=""
if [ -z "$data" ]; then
  data="$(mktemp -d "${TMPDIR:-/tmp}/quillbay-demo-data.XXXXXX")"
  freshData="$data"
fi
cleanUp() {
  if [ -n "$serverPid" ]; then
    kill -TERM "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=""
  fi
  rm -f "$serverLog"
  if [ -n "$freshData" ]; then rm -rf "$freshData"; fi
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$qb" serve --root "$site" --port "$port" --host "$address" >"$serverLog" 2>&1 &
serverPid=$!
# The server prints "Serving <root> on <url>/" once it listens; one that cannot bind exits.
up=""
for _ in $(seq 1 50); do
  if ! kill -0 "$serverPid" 2>/dev/null; then break; fi
  if grep -q "^Serving .* on $url/\$" "$serverLog" && curl -fsS --max-time 1 -o /dev/null "$url/version.txt"; then
    up=1
    break
  fi
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "demo: the content server did not start on $url (is something else serving there?):" >&2
  cat "$serverLog" >&2
  exit 1
fi
echo "demo: content server on $url (serving $site)"
echo "demo: data folder $data"

args=(--data "$data" --frames "${QB_DEMO_FRAMES:-3000}")
if [ "${QB_DEMO_HEADLESS:-0}" = 1 ]; then args+=(--headless); fi
if [ "${QB_DEMO_SIMULATED:-0}" = 1 ]; then args+=(--simulated); fi
answers=()
if [ ! -t 0 ]; then
  echo "demo: standard input is no terminal: consent is given with --agree-privacy, the update dialog is answered with --answer confirm"
  answers=(--agree-privacy --answer confirm)
fi

code=0
echo "demo: first start, on a fresh data folder"
QB_CONTENT_SERVER="$url" "$qb" run "$root/demo/app" "${args[@]}" "${answers[@]}" || code=$?
if [ "$code" -eq 0 ]; then
  echo "demo: second start, on the same data folder: no consent question, no dialog"
  QB_CONTENT_SERVER="$url" "$qb" run "$root/demo/app" "${args[@]}" || code=$?
fi
echo "demo: what the content server was asked:"
sed 's/^/  /' "$serverLog"
exit "$code"
