#!/usr/bin/env bash
# The viewer, started on a glossary and closed by its close button under Wine, writes nothing
# under the user's profile: neither the Wine user's folders (drive_c/users) nor the home
# folder, nor the XDG cache, configuration and data folders that libraries below Wine write
# to (Mesa's shader cache, for one). In a Wine prefix and a home of its own, under Xvfb.
# Exit status 0: nothing written; 1: something was (it is listed); 77: Xvfb or xdotool missing.
#   tests/windows/check-profile.sh VEDARY.EXE GLOSSARY
set -euo pipefail
exe=$(realpath "$1")
glossary=$(realpath "$2")
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/vedary-profile.XXXXXX")
export WINEPREFIX=$work/wine HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config \
    XDG_DATA_HOME=$work/data WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/run"
cp "$glossary" "$work/run/glos"
finish() { /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap finish EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w

cd "$work/run"
status=$(xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    wine=/usr/lib/wine/wine64
    # Every file and folder with its size and time of change.
    state() {
        find "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$WINEPREFIX/drive_c/users" \
            -printf "%p %s %T@\n" | sort
    }
    # Wine starts its own services with the first program of a session: they are not the viewer.
    "$wine" cmd /c exit >/dev/null 2>&1
    state >"$0/before.txt"
    "$wine" "$1" >/dev/null 2>&1 & pid=$!
    for _ in $(seq 120); do
        id=$(xdotool search --onlyvisible --name "^Ведарий\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && break
        sleep 0.5
    done
    [ -n "$id" ] || { echo "no window"; kill $pid; exit 0; }
    sleep 1
    # The close button: 17 x 17 pixels, 1 from the right of the client area and 9 from its
    # bottom, which the skin frames with a border of 5 at the sides and the bottom.
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --window "$id" $((WIDTH - 15)) $((HEIGHT - 23)) click 1
    for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
    if kill -0 $pid 2>/dev/null; then echo "not closed"; kill $pid; exit 0; fi
    wait $pid && echo "closed" || echo "status $?"
    /usr/lib/wine/wineserver -w
    state >"$0/after.txt"' "$work" "$exe")
if [ "$status" != closed ]; then
    echo "FAIL: the viewer did not start and close normally ($status)"
    exit 1
fi
if ! diff "$work/before.txt" "$work/after.txt" >"$work/diff.txt"; then
    echo "FAIL: a start and close of the viewer wrote under the profile:"
    sed -e "s|$work/||" "$work/diff.txt"
    exit 1
fi
echo "PASS: a start and close of the viewer wrote nothing under the profile"
