#!/usr/bin/env bash
# Takes docs/screenshot.png: the viewer on the sample glossary, a term selected, under Xvfb.
# Needs a build in build/ (scripts/run.sh makes one); installs Xvfb, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--inside" ]; then
    scripts/install-deps.sh --screenshot
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" --inside
fi
root=$PWD
cd build
"$root/build/app/vedary" & viewer=$!
trap 'kill $viewer 2>/dev/null || true' EXIT
sleep 2
window=$(xdotool search --sync --name "Ведарий" | head -n 1)
# The window opens at 459, 337; the list's sixth term lies about 90 pixels down inside it.
xdotool mousemove 520 440 click 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/docs/screenshot.png"
echo "docs/screenshot.png written"
