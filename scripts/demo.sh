#!/usr/bin/env bash
# The demo app end to end. Sets everything up (packages, configure, build; the build publishes
# the demo's two resource updates, signed, into <build>/demo-server), serves that folder with
# "quillbay serve" on the demo's server address, http://127.0.0.1:8765 (the one the demo's
# start-up files and its signed version file name: the configuration endpoint, the version
# file, the archives, the error-log endpoint), and starts the demo's lesson app on a fresh data
# folder: privacy consent, the splash, the configuration from the server, the version check,
# the update dialog with its size, the download with its bar, bytes and speed, the unpacking,
# then the lesson app (home, the letters lesson, the parents' corner behind the parental gate),
# with the two updates in it (the letters lesson is called "看图识字", the sun has a face).
#   - With a window (a display exists and QB_DEMO_HEADLESS is not 1) a person plays it, with
#     sound, until the window closes (or Escape on the home screen, and yes).
#   - Without one, the walkthrough demo/walkthrough.lua plays it through the device's input:
#     every screen, the gate answered, the drag matched; then a second start on the same folder
#     asks nothing, shows no dialog, and keeps the stars of the first.
# At a terminal the consent and the dialog are asked there; otherwise this script answers them
# (--agree-privacy, --answer confirm) and says so. The runs use the real clock. When something
# else serves on the demo's address, the demo is published for another port and a copy of the
# app package names it. The server is stopped on exit; the exit code is that of the first run
# that failed.
#   --port N          serve and run the demo on port N instead (scripts/demo-site.sh writes a
#                     copy of the app package and a server folder published for that port)
#   QB_BUILD_DIR      the build folder (default: build/)
#   QB_DEMO_DATA      the data folder of the runs (default: a fresh temporary folder, removed
#                     on exit)
#   QB_DEMO_FRAMES    a frame limit for each run (default: none with a window, 9000 without)
#   QB_DEMO_HEADLESS  1: no window even when a display exists
#   QB_DEMO_SIMULATED 1: run on simulated time (as the tests do), without waiting
#   QB_DEMO_TOUR      1: the services tour instead of the lesson app (Demo/Tour.lua: each of
#                     the shell's services one step at a time, then it quits), started twice
#   QB_DEMO_SHOP_SECONDS  the tour's wait for a person to answer the parental gate in front of
#                     its shop link (default: 30 with a window, else 1)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
address="127.0.0.1"
port="8765"
asked=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) asked="${2:-}"; shift $(($# > 1 ? 2 : 1)) ;;
    --port=*) asked="${1#--port=}"; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument \"$1\" (usage: $0 [--port N])" >&2; exit 2 ;;
  esac
done
if [ -n "$asked" ] && ! { [[ "$asked" =~ ^[0-9]+$ ]] && [ "$asked" -ge 1 ] && [ "$asked" -le 65535 ]; }; then
  echo "demo: --port needs a port number from 1 to 65535, not \"$asked\"" >&2
  exit 2
fi
build="${QB_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
qb="$build/app/quillbay"
site="$build/demo-server"
url="http://$address:$port"

serverLog="$(mktemp "${TMPDIR:-/tmp}/quillbay-serve.XXXXXX")"
serverPid=""
data="${QB_DEMO_DATA:-}"
removeOnExit=("$serverLog")
if [ -z "$data" ]; then
  data="$(mktemp -d "${TMPDIR:-/tmp}/quillbay-demo-data.XXXXXX")"
  removeOnExit+=("$data")
fi
cleanUp() {
  if [ -n "$serverPid" ]; then
    kill -TERM "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=""
  fi
  rm -rf "${removeOnExit[@]}"
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Serves $1 on port $2; true once the server says it listens there ("Serving <root> on
# <url>/"), false when it exits (the port is taken) or does not start.
serve() {
  local where="http://$address:$2"
  "$qb" serve --root "$1" --port "$2" --host "$address" >"$serverLog" 2>&1 &
  serverPid=$!
  for _ in $(seq 1 50); do
    if ! kill -0 "$serverPid" 2>/dev/null; then break; fi
    if grep -q "^Serving .* on $where/\$" "$serverLog" && curl -fsS --max-time 1 -o /dev/null "$where/version.txt"; then
      return 0
    fi
    sleep 0.1
  done
  kill -TERM "$serverPid" 2>/dev/null || true
  wait "$serverPid" 2>/dev/null || true
  serverPid=""
  return 1
}

app="$root/demo/app"
# Publishes the demo for port $1 into a fresh folder (a copy of the app package and a server
# folder that name that port) and serves it there; false when the port is taken.
serveCopy() {
  local copies
  copies="$(mktemp -d "${TMPDIR:-/tmp}/quillbay-demo-copy.XXXXXX")"
  removeOnExit+=("$copies")
  "$root/scripts/demo-site.sh" "$1" "$copies" "$qb" >/dev/null
  url="http://$address:$1"
  site="$copies/site"
  app="$copies/app"
  serve "$site" "$1"
}
if [ -n "$asked" ] && [ "$asked" != "$port" ]; then
  if ! serveCopy "$asked"; then
    echo "demo: the content server did not start on port $asked:" >&2
    cat "$serverLog" >&2
    exit 1
  fi
elif ! serve "$site" "$port"; then
  # Something else serves on the demo's address (another checkout's demo, say). The demo's
  # start-up files and its signed version file name that address, so this run takes a copy of
  # the app package and a server folder published for a free port instead.
  echo "demo: $url is taken ($(head -n 1 "$serverLog")); publishing the demo for another port"
  served=""
  for other in $(seq 8766 8785); do
    if serveCopy "$other"; then
      served=1
      break
    fi
  done
  if [ -z "$served" ]; then
    echo "demo: the content server did not start:" >&2
    cat "$serverLog" >&2
    exit 1
  fi
fi
echo "demo: content server on $url (serving $site)"
echo "demo: data folder $data"

window=0
if [ "${QB_DEMO_HEADLESS:-0}" != 1 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then window=1; fi
args=(--data "$data")
frames="${QB_DEMO_FRAMES:-}"
if [ -z "$frames" ] && { [ "$window" = 0 ] || [ "${QB_DEMO_TOUR:-0}" = 1 ]; }; then frames=9000; fi
if [ -n "$frames" ]; then args+=(--frames "$frames"); fi
if [ "${QB_DEMO_HEADLESS:-0}" = 1 ]; then args+=(--headless); fi
if [ "${QB_DEMO_SIMULATED:-0}" = 1 ]; then args+=(--simulated); fi
answers=()
if [ ! -t 0 ]; then
  echo "demo: standard input is no terminal: consent is given with --agree-privacy, the update dialog is answered with --answer confirm"
  answers=(--agree-privacy --answer confirm)
fi

code=0
if [ "${QB_DEMO_TOUR:-0}" = 1 ]; then
  shopSeconds="${QB_DEMO_SHOP_SECONDS:-}"
  if [ -z "$shopSeconds" ]; then
    shopSeconds=1
    if [ "$window" = 1 ] && [ "${QB_DEMO_SIMULATED:-0}" != 1 ]; then shopSeconds=30; fi
  fi
  echo "demo: the services tour, first start, on a fresh data folder (the shop link's parental gate waits $shopSeconds s for an answer)"
  QB_DEMO_TOUR=1 QB_DEMO_SHOP_SECONDS="$shopSeconds" QB_CONTENT_SERVER="$url" "$qb" run "$app" "${args[@]}" "${answers[@]}" || code=$?
  if [ "$code" -eq 0 ]; then
    echo "demo: second start, on the same data folder: no consent question, no dialog"
    QB_DEMO_TOUR=1 QB_CONTENT_SERVER="$url" "$qb" run "$app" "${args[@]}" || code=$?
  fi
elif [ "$window" = 1 ]; then
  echo "demo: the lesson app in the window: tap a card to hear its word, drag it onto its picture;"
  echo "demo: the parents' corner asks a grown-up first. Close the window (or Escape on the home screen) to end."
  "$qb" run "$app" "${args[@]}" "${answers[@]}" --touch-keyboard || code=$?
else
  echo "demo: no window: the walkthrough demo/walkthrough.lua plays the lesson app, first start on a fresh data folder"
  "$qb" run "$app" "${args[@]}" "${answers[@]}" --touch-keyboard --script "$root/demo/walkthrough.lua" || code=$?
  if [ "$code" -eq 0 ]; then
    echo "demo: second start, on the same data folder: no consent question, no dialog, the stars kept"
    "$qb" run "$app" "${args[@]}" --touch-keyboard --script "$root/demo/walkthrough.lua" || code=$?
  fi
fi
echo "demo: what the content server was asked:"
sed 's/^/  /' "$serverLog"
exit "$code"
