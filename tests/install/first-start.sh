#!/usr/bin/env bash
# A new user's first start from the menu, on a real X server under a window manager: the
# installed vedary-open with no file and no ~/glos offers the file chooser, starting in the
# home folder; picking the installed sample opens it, the pick is offered first the next time,
# and cancelling ends with status 0, no box and nothing written. The viewer is the probe that
# prints what the window shows (viewerprobe.cpp). Skips (status 77) without the tools.
#
#   first-start.sh <installed prefix> <viewer probe>
set -euo pipefail
for tool in xvfb-run openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" --inside "$@"
fi
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR XDG_CONFIG_HOME
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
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

prefix=$work/prefix
mkdir -p "$prefix" "$work/home" "$work/tmp" "$work/run"
chmod 700 "$work/run"
cp -a -- "$2/." "$prefix/"
rm -f "$prefix/bin/vedary"
cp -- "$3" "$prefix/bin/vedary"
sample=$prefix/share/doc/vedary/examples/glos
home=$work/home

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# Starts the launcher as the menu does, with no file; waits for the chooser, then sends keys.
# Prints the launcher's output; its status goes to $work/status.
first_start() { # keys...
    (cd / && HOME=$home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run exec "$prefix/bin/vedary-open") \
        >"$work/out" 2>"$work/err" &
    local launcher=$! chooser=
    for _ in $(seq 1 100); do
        chooser=$(xdotool search --onlyvisible --name "^Ведарий — открыть глоссарий\$" 2>/dev/null | head -n 1 || true)
        [ -n "$chooser" ] && break
        sleep 0.1
    done
    if [ -z "$chooser" ]; then
        echo "FAIL: the file chooser did not appear"
        failures=$((failures + 1))
        kill "$launcher" 2>/dev/null || true
    else
        sleep 0.5
        xdotool windowactivate --sync "$chooser" >/dev/null 2>&1 || xdotool windowfocus --sync "$chooser"
        for keys in "$@"; do
            case $keys in
            type:*) xdotool type --delay 5 "${keys#type:}" ;;
            *) xdotool key "$keys" ;;
            esac
            sleep 0.2
        done
    fi
    local status=0
    wait "$launcher" || status=$?
    echo "$status" >"$work/status"
}
values() { sed -n "s/^$1 //p" "$work/out"; }
snapshot() { (cd "$work" && find home tmp -printf '%p %s %T@\n' | sort); }

expected_terms=$(cd "$work" && HOME=$home TMPDIR=$work/tmp "$prefix/bin/vedary-open" "$sample" | sed -n 's/^term //p')
[ -n "$expected_terms" ] || { echo "FAIL: the sample shows no terms when named"; exit 1; }

# The chooser starts in the home folder; the sample's path typed into it opens the sample.
first_start "type:$sample" Return
check "status after picking the sample" "$(cat "$work/status")" 0
check "the viewer opened the sample" "$(values file)" "$sample"
check "the sample's terms are shown" "$(values term)" "$expected_terms"
config=$home/.config/vedary/vedary-open.conf
if grep -qF "$sample" "$config" 2>/dev/null; then
    echo "ok: the pick is kept in $config"
else
    echo "FAIL: the pick is not kept in $config"
    failures=$((failures + 1))
fi

# The next start offers the last pick: Enter alone opens it.
first_start Return
check "status after taking the last pick" "$(cat "$work/status")" 0
check "the last pick is offered first" "$(values file)" "$sample"

# Cancelling: status 0, no box, no viewer, nothing written in the home or the temporary folder.
before=$(snapshot)
first_start Escape
check "status after cancelling" "$(cat "$work/status")" 0
check "nothing shown after cancelling" "$(cat "$work/out")" ""
check "nothing written after cancelling" "$(snapshot)" "$before"
[ -s "$work/err" ] && cat "$work/err"
exit $((failures > 0))
