#!/usr/bin/env bash
# The viewer's start under Wine beside its floor: how long from the launch of `wine64 EXE` until
# its window is mapped on the X display, for a plain Win32 window of the same size and title
# (bench/winestart/floor.c, built here with the same MinGW) and for each viewer given, in
# interleaved rounds in one Wine session (the wineserver kept running, Wine's services started
# and one warm-up run of each program first), under Xvfb with openbox as the window manager.
# Each viewer is stripped first, as it is shipped, and started in a folder with the glossary as
# `glos`. bench/winestart/mapwatch.c starts each program and watches the X server for the
# mapping of its window, then closes it.
#
#   bench/wine-startup.sh [-n ROUNDS] [-c CORES] [-g GLOSSARY] [VEDARY.EXE...]
#
# ROUNDS 15, CORES 11-14 (all of it, X server and wineserver included, runs there, away from
# the cores others benchmark on), GLOSSARY build-windows/access/glos (the Access sample),
# VEDARY.EXE build-windows/vedary.exe. Several viewers (a build before and after a change) are
# measured in the same rounds. The Wine prefix is $WINEPREFIX, else one of the benchmark's own in
# /tmp, made on first use; its wineserver is ended at the end. Prints every round, then each
# program's median and minimum and the median viewer's distance from the median floor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=15 cores=11-14 glossary=$here/build-windows/access/glos
while getopts n:c:g: option; do
    case $option in
    n) rounds=$OPTARG ;;
    c) cores=$OPTARG ;;
    g) glossary=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$here/build-windows/vedary.exe"
for tool in xvfb-run openbox cc x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-strip; do
    command -v "$tool" >/dev/null || { echo "wine-startup: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/mapwatch" "$here/bench/winestart/mapwatch.c" -lX11
x86_64-w64-mingw32-gcc-posix -O2 -municode -mwindows -static -s -o "$work/floor.exe" "$here/bench/winestart/floor.c"
mkdir "$work/run"
cp "$glossary" "$work/run/glos"
names=(floor)
i=0
for exe in "$@"; do
    i=$((i + 1))
    x86_64-w64-mingw32-strip -o "$work/run/viewer$i.exe" "$exe"
    names+=("viewer$i")
done

export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/vedary-wine-startup}
export WINEDEBUG=${WINEDEBUG:--all}
"$here/scripts/wine.sh" cmd /c exit 0 >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w

cd "$work/run"
# shellcheck disable=SC2016
taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    work=$1 rounds=$2
    shift 2
    openbox >/dev/null 2>&1 &
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done
    /usr/lib/wine/wineserver -p
    /usr/lib/wine/wine64 cmd /c exit 0 >/dev/null 2>&1
    run() {
        local exe=$work/floor.exe
        [ "$1" = floor ] || exe=./$1.exe
        "$work/mapwatch" "Ведарий" /usr/lib/wine/wine64 "$exe" 2>/dev/null || echo failed
    }
    for name in "$@"; do run "$name" >/dev/null; done
    for round in $(seq "$rounds"); do
        # The order turns round each time, so that neither program always follows the other.
        order=("$@")
        if [ $((round % 2)) = 0 ]; then
            order=()
            for ((k = $#; k > 0; k--)); do order+=("${!k}"); done
        fi
        for name in "${order[@]}"; do echo "$round $name $(run "$name")"; done
    done
    /usr/lib/wine/wineserver -k
' wine-startup "$work" "$rounds" "${names[@]}" | tee "$work/rounds.txt"

median() { grep " $1 [0-9]" "$work/rounds.txt" | awk '{print $3}' | sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }
least() { grep " $1 [0-9]" "$work/rounds.txt" | awk '{print $3}' | sort -n | head -n 1; }
failed=$(grep -c ' failed$' "$work/rounds.txt" || true)
floor=$(median floor)
echo
printf '%-8s %8s %8s %8s  %s\n' program median min "-floor" exe
printf '%-8s %8s %8s %8s  %s\n' floor "$floor" "$(least floor)" "" "bench/winestart/floor.c"
i=0
for exe in "$@"; do
    i=$((i + 1))
    m=$(median "viewer$i")
    printf '%-8s %8s %8s %8s  %s\n' "viewer$i" "$m" "$(least "viewer$i")" "$(awk -v a="$m" -v b="$floor" 'BEGIN {printf "%+.1f", a - b}')" "$exe"
done
[ "$failed" = 0 ] || { echo "wine-startup: $failed runs showed no window" >&2; exit 1; }
