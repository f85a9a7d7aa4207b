#!/usr/bin/env bash
# Makes the README's pictures of the demo and the figures beside them from real runs, and
# writes them into README.md between the lines "<!-- figures: begin -->" and
# "<!-- figures: end -->" (what is between them is this script's, never typed by hand):
#   1. the demo published for a free port (scripts/demo-site.sh) and served;
#   2. the loading screen: a headless run's frame 100 (--screenshot);
#   3. the update dialog of a first start in a window, under xvfb-run when it is installed
#      (frame 200, --screenshot); without it the picture there is kept;
#   4. the lesson: a headless first start on the simulated clock that takes both updates
#      (--answer confirm) and plays demo/walkthrough.lua, which writes a screenshot of each
#      screen (QB_WALK_SHOTS), with the on-screen keyboard panel (--touch-keyboard);
#   5. the figures of that run: the dialog's text with the update's size, the frame of the
#      hand-over to Main, the walkthrough's summary, and the commands that made them.
#   QB_BUILD_DIR  the build folder (default: build/; built first when it has no quillbay)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
qb="$build/app/quillbay"
if [ ! -x "$qb" ]; then "$root/scripts/setup.sh"; fi
images="$root/docs/images"
readme="$root/README.md"
if ! grep -q '^<!-- figures: begin -->$' "$readme" || ! grep -q '^<!-- figures: end -->$' "$readme"; then
  echo "$0: README.md has no <!-- figures: begin --> ... <!-- figures: end --> lines" >&2
  exit 1
fi
mkdir -p "$images"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillbay-figures.XXXXXX")"
serverPid=""
cleanUp() {
  if [ -n "$serverPid" ]; then kill -TERM "$serverPid" 2>/dev/null || true; wait "$serverPid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanUp EXIT

# 1. The demo for a free port, served.
served=""
for port in $(seq 8790 8830); do
  rm -rf "$work/demo"
  "$root/scripts/demo-site.sh" "$port" "$work/demo" "$qb" >/dev/null
  "$qb" serve --root "$work/demo/site" --port "$port" >"$work/serve.log" 2>&1 &
  serverPid=$!
  for _ in $(seq 1 50); do
    if ! kill -0 "$serverPid" 2>/dev/null; then break; fi
    if curl -fs --max-time 1 -o /dev/null "http://127.0.0.1:$port/version.txt" 2>/dev/null; then served=1; break; fi
    sleep 0.1
  done
  if [ -n "$served" ]; then break; fi
  kill -TERM "$serverPid" 2>/dev/null || true
  wait "$serverPid" 2>/dev/null || true
  serverPid=""
done
if [ -z "$served" ]; then
  echo "$0: no free port for the content server between 8790 and 8830" >&2
  exit 1
fi
app="$work/demo/app"
echo "figures: the demo served on port $port"

# 2. The loading screen (the run ends before the hand-over: its exit code says so).
rm -f "$images/loading-screen.png"
"$qb" run "$app" --data "$work/data-loading" --headless --simulated --agree-privacy --answer confirm \
  --frames 100 --screenshot "$images/loading-screen.png" >/dev/null 2>&1 || true
if [ ! -f "$images/loading-screen.png" ]; then echo "$0: no screenshot of the loading screen" >&2; exit 1; fi
echo "figures: $images/loading-screen.png"

# 3. The update dialog, in a window.
dialogCommand="xvfb-run -a quillbay run demo/app --data \$(mktemp -d) --simulated --agree-privacy --frames 200 --screenshot update-dialog.png"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a "$qb" run "$app" --data "$work/data-dialog" --simulated --agree-privacy --frames 200 \
    --screenshot "$images/update-dialog.png" >/dev/null 2>&1 </dev/null || true
  echo "figures: $images/update-dialog.png"
else
  echo "figures: no xvfb-run: docs/images/update-dialog.png kept as it is"
fi

# 4. The lesson, played by the walkthrough.
mkdir -p "$work/shots"
QB_WALK_SHOTS="$work/shots" "$qb" run "$app" --data "$work/data-lesson" --headless --simulated --agree-privacy \
  --answer confirm --touch-keyboard --script "$root/demo/walkthrough.lua" >"$work/run.out" 2>"$work/run.err"
shots=(home home-page2 letters letters-right gate parents-keyboard parents quit)
for shot in "${shots[@]}"; do
  cp "$work/shots/$shot.png" "$images/lesson-$shot.png"
done
echo "figures: ${#shots[@]} screens in $images/lesson-*.png"

# 5. The figures.
dialog="$(sed -n 's/^\[Log\] 资源更新: \(.*\) \[确认\] \[取消\] -> confirm$/\1/p' "$work/run.err" | head -n 1)"
mainFrame="$(sed -n 's/^quillbay run: .*(Main at frame \([0-9]*\)).*$/\1/p' "$work/run.out" | head -n 1)"
summary="$(sed -n 's/^walkthrough: //p' "$work/run.out" | tail -n 1)"
ended="$(grep '^quillbay run: ' "$work/run.out" | tail -n 1)"
if [ -z "$dialog" ] || [ -z "$mainFrame" ] || [ -z "$summary" ]; then
  echo "$0: the run did not show the dialog, the hand-over and the walkthrough's end:" >&2
  cat "$work/run.out" "$work/run.err" >&2
  exit 1
fi
block="$work/block.md"
{
  echo "The demo as it runs (pictures and figures written by \`scripts/readme-figures.sh\` from real runs)."
  echo "A first start on a fresh data folder: the loading screen, then the update dialog"
  echo "(\"资源更新\", \"$dialog\"); after both updates the"
  echo "hand-over to \`Main\` comes at frame $mainFrame on the simulated clock, and the lesson app starts."
  echo
  echo "![The loading screen](docs/images/loading-screen.png)"
  echo "![The update dialog of a first start](docs/images/update-dialog.png)"
  echo
  echo "The lesson, played by its walkthrough (\`demo/walkthrough.lua\`): home (the letters lesson renamed"
  echo "\"看图识字\" and its sun redrawn by the two updates; the stories locked, greyed), the letters lesson"
  echo "(the picture of a word; the right card dragged onto it), the parental gate in front of the"
  echo "parents' corner, the child's name typed above the on-screen keyboard, the corner itself (with"
  echo "the versions that run), and Escape's question on the home screen. It ended with"
  echo "\`walkthrough: $summary\`."
  echo
  for shot in "${shots[@]}"; do
    echo "![lesson: $shot](docs/images/lesson-$shot.png)"
  done
  echo
  echo "Made with:"
  echo
  echo '```'
  echo "quillbay run demo/app --data \$(mktemp -d) --headless --simulated --agree-privacy --answer confirm --frames 100 --screenshot loading-screen.png"
  echo "$dialogCommand"
  echo "mkdir -p shots; QB_WALK_SHOTS=shots quillbay run demo/app --data \$(mktemp -d) --headless --simulated --agree-privacy --answer confirm --touch-keyboard --script demo/walkthrough.lua"
  echo '```'
  echo
  echo "(with the demo's content server serving its two updates; the last run printed \`${ended}\`)."
} >"$block"
awk -v block="$block" '
  /^<!-- figures: begin -->$/ { print; while ((getline line < block) > 0) print line; skip = 1; next }
  /^<!-- figures: end -->$/ { skip = 0 }
  !skip { print }
' "$readme" >"$work/README.md"
cp "$work/README.md" "$readme"
echo "figures: README.md updated (Main at frame $mainFrame; $dialog)"
