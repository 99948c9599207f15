#!/usr/bin/env bash
# The viewer on a real X server under a window manager (openbox), as a desktop user meets it:
# the titles the window manager sees, the main window's place in device pixels at 200 %, the
# term and fatal boxes without the manager's frame, and a file named after options that change
# nothing. Skips (status 77) without the tools.
#
#   underwm.sh <viewer> <glos>
set -euo pipefail
for tool in xvfb-run openbox xprop xwininfo xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
# ctest may run with the offscreen platform in the environment; this test needs the X server.
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR
viewer=$(realpath "$2")
glos=$(realpath "$3")
work=$(mktemp -d)
empty=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work" "$empty"
}
trap cleanup EXIT
failures=0
check() { # what, actual, expected
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: got '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}
# Waits for the windows of that exact name; prints their ids, the newest last.
windows() {
    local name=$1 count=$2 ids
    for _ in $(seq 1 100); do
        ids=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null || true)
        if [ "$(echo "$ids" | grep -c .)" -ge "$count" ]; then
            echo "$ids"
            return
        fi
        sleep 0.1
    done
}
# Checks a value that settles some time after an event (a move, a close): polls it for up to
# five seconds, then checks the last value read.
eventually() { # what, expected, command...
    local what=$1 expected=$2 actual=
    shift 2
    for _ in $(seq 1 50); do
        actual=$("$@" || true)
        [ "$actual" = "$expected" ] && break
        sleep 0.1
    done
    check "$what" "$actual" "$expected"
}
failed() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# A window named as the main one beside it: the term box, or a second viewer's window.
beside_main() { windows "Ведарий" 2 | grep -v "^$main\$" | tail -n 1; }
visible_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -c .; }
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# The frame the manager gives the window, once it has managed it.
frame() {
    local extents
    for _ in $(seq 1 50); do
        extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')
        [ -n "$extents" ] && break
        sleep 0.1
    done
    echo "$extents"
}
corner() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'; }

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

cp "$glos" "$work/glos"
(cd "$work" && QT_SCALE_FACTOR=2 exec "$viewer") >/dev/null 2>&1 &
pids+=($!)
main=$(windows "Ведарий" 1 | head -n 1)
if [ -z "$main" ]; then
    echo "FAIL: the main window did not appear"
    exit 1
fi
sleep 0.5
check "main window title" "$(title "$main")" "Ведарий"
# The desktop entry's StartupWMClass names this class, which matches the window to the entry.
check "main window class" "$(xprop -id "$main" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')" '"vedary", "vedary"'
eventually "main window at device pixels (459, 337) at 200 %" "459,337" corner "$main"
check "main window has no manager frame" "$(frame "$main")" "0, 0, 0, 0"

# Into the list by Tab, Down selects the first term, a letter shows it in the term box.
xdotool key --window "$main" Tab Down a
box=$(beside_main)
if [ -z "$box" ]; then
    failed "the term box did not appear"
else
    sleep 0.3
    check "term box title" "$(title "$box")" "Ведарий"
    check "term box has no manager frame" "$(frame "$box")" "0, 0, 0, 0"
    xdotool key Return
    eventually "Enter closes the term box" "1" visible_named "Ведарий"
fi

(cd "$empty" && exec "$viewer") >/dev/null 2>&1 &
fatal_pid=$!
fatal=$(windows "Application Error" 1 | head -n 1)
if [ -z "$fatal" ]; then
    failed "the fatal box did not appear"
    kill "$fatal_pid" 2>/dev/null || true
else
    sleep 0.3
    check "fatal box title" "$(title "$fatal")" "Application Error"
    check "fatal box has no manager frame" "$(frame "$fatal")" "0, 0, 0, 0"
    xdotool key Escape
    status=0
    wait "$fatal_pid" || status=$?
    check "exit status after the fatal box" "$status" "1"
fi

# Started with Qt's options before a file, as an old shortcut may: they are passed over, so
# the file opens in the window as it always is (its title, its place, no manager frame).
(cd "$empty" && QT_SCALE_FACTOR=2 exec "$viewer" -qwindowtitle Другое -qwindowgeometry 300x200+5+5 \
    -style windows -reverse "$work/glos") >/dev/null 2>&1 &
pids+=($!)
named=$(beside_main)
if [ -z "$named" ]; then
    failed "the window of the file named after options did not appear"
else
    sleep 0.5
    eventually "options change nothing: the window at (459, 337)" "459,337" corner "$named"
    check "options change nothing: no manager frame" "$(frame "$named")" "0, 0, 0, 0"
fi
exit $((failures > 0))
