#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a Wine prefix and a home folder of its own, with
# Wine's menu builder off: a silent install puts the program, its README (CR LF line ends), the
# sample glossary, the Start-menu entry and the uninstaller's registry key in place; the
# installed vedary.exe shows its window «Ведарий» on the sample (under Xvfb; a screenshot is
# kept as installed.png); a silent uninstall leaves no file and no key behind, and nothing is
# left in the home folder it was given. Runs scripts/package-windows.sh first unless an
# installer is named:
#   tests/windows/check-installer.sh [vedary-<version>-setup.exe]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
if [ $# -ge 1 ]; then
    setup=$(realpath "$1")
else
    setup=$(scripts/package-windows.sh | tail -n 1)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vedary-installer.XXXXXX")
# Wine writes the desktop's menu entries and icons for a Start-menu entry into the home folder
# (~/.local/share/applications/wine, ~/.local/share/icons, ~/.config/menus): not into the home
# of whoever runs the check. Its menu builder is off, and the home is a folder of the check's
# own, which must be as empty at the end as it was at the start. Mesa, drawing for Xvfb, would
# keep its shader cache there: it is off too.
home=$work/home
mkdir "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export MESA_SHADER_CACHE_DISABLE=true
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
finish() { /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap finish EXIT
failures=0
check() {
    if eval "$2"; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vedary'

"$wine" wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w
files() { (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | grep -v '/Temp\(/\|$\)' | sort); }
files >"$work/before.txt"
extensions() {
    for e in .mdb .accdb; do
        "$wine" reg query "HKLM\\Software\\Classes\\$e" >/dev/null 2>&1 && echo "$e"
    done
    true
}
extensions >"$work/extensions-before.txt"
dir="$WINEPREFIX/drive_c/Program Files/Vedary"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ведарий.lnk"
"$wine" "$setup" /S
/usr/lib/wine/wineserver -w
for f in vedary.exe vedary-export.exe ПРОЧТИТЕ.txt Пример/glos uninstall.exe; do
    check "installed $f" '[ -f "$dir/$f" ]'
done
check "ПРОЧТИТЕ.txt with CR LF line ends" \
    '[ -s "$dir/ПРОЧТИТЕ.txt" ] && [ "$(grep -c "$(printf "\r")\$" "$dir/ПРОЧТИТЕ.txt")" -eq "$(wc -l <"$dir/ПРОЧТИТЕ.txt")" ]'
check "the Start-menu entry «Ведарий»" '[ -f "$menu" ]'
# The installed vedary-export hands the sample on, as ПРОЧТИТЕ.txt shows.
check "the installed vedary-export.exe writes the sample as TSV" \
    '"$wine" "C:\\Program Files\\Vedary\\vedary-export.exe" --quiet "C:\\Program Files\\Vedary\\Пример\\glos" \
        "C:\\users\\Public\\пример.tsv" 2>"$work/export.log" &&
     head -n 1 "$WINEPREFIX/drive_c/users/Public/пример.tsv" | grep -qx "slovo.opredelenie" &&
     rm -f "$WINEPREFIX/drive_c/users/Public/пример.tsv"'
# reg prints the Cyrillic name as question marks; the prefix's registry file has it escaped.
check "registered in Programs and Features as «Ведарий»" \
    '"$wine" reg query "$key" /v QuietUninstallString 2>/dev/null | grep -qF "Vedary\\uninstall.exe\" /S" &&
     grep -qF "\"DisplayName\"=\"\\x412\\x435\\x434\\x430\\x440\\x438\\x439\"" "$WINEPREFIX/system.reg"'

# Runs a Wine command under Xvfb in folder $1, waits up to a minute for the window «Ведарий»,
# keeps a screenshot as $2 and prints the window's name, and "error box" when an error box is up
# too; the command's messages go to $3. A Wine session started without a display would keep it
# from the viewer, so one is ended before, and this one after.
viewer_window() {
    local folder=$1 shot=$2 log=$3
    shift 3
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    mkdir -p "$(dirname "$shot")"
    (cd "$folder" && xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
        shot=$1
        shift
        "$0" "$@" >/dev/null 2>&1 & pid=$!
        for _ in $(seq 60); do
            id=$(xdotool search --onlyvisible --name "^Ведарий\$" 2>/dev/null | head -n 1) || true
            [ -n "$id" ] && break
            sleep 1
        done
        sleep 2
        import -window root "$shot"
        [ -z "$id" ] || xdotool getwindowname "$id"
        xdotool search --onlyvisible --name "^Application Error\$" >/dev/null 2>&1 && echo "error box"
        kill $pid 2>/dev/null; wait $pid 2>/dev/null; true' "$wine" "$shot" "$@" 2>"$log") || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# The installed viewer, started as the menu entry starts it: in the sample's folder.
shot=$root/build-windows/package/installed.png
title=$(viewer_window "$dir/Пример" "$shot" "$work/viewer.log" ../vedary.exe)
check "the installed program shows its window «Ведарий» (screenshot $shot)" '[ "$title" = "Ведарий" ]'
[ "$title" = "Ведарий" ] || { echo "$title"; tail -n 20 "$work/viewer.log"; }

# "Open with": the entry for Access files, started as Explorer starts it (by its ProgID), on a
# file whose path no single 8-bit code page holds, from a folder without a glos.
classes='HKLM\Software\Classes'
check "«Open with» offers the program for .mdb and .accdb" \
    '"$wine" reg query "$classes\.mdb\OpenWithProgids" /v Vedary.Glossary >/dev/null 2>&1 &&
     "$wine" reg query "$classes\.accdb\OpenWithProgids" /v Vedary.Glossary >/dev/null 2>&1 &&
     "$wine" reg query "$classes\Vedary.Glossary\shell\open\command" /ve 2>/dev/null |
         grep -qF "\"C:\\Program Files\\Vedary\\vedary.exe\" -- \"%1\""'
chosen_dir="$WINEPREFIX/drive_c/users/Public/Глоссарий Δοκιμή"
mkdir -p "$chosen_dir"
cp "$dir/Пример/glos" "$chosen_dir/словарь 日本.mdb"
opened=$root/build-windows/package/openwith.png
title=$(viewer_window "$work" "$opened" "$work/openwith.log" \
    start /ProgIDOpen Vedary.Glossary 'C:\users\Public\Глоссарий Δοκιμή\словарь 日本.mdb')
check "«Open with» opens the chosen file (screenshot $opened)" '[ "$title" = "Ведарий" ]'
[ "$title" = "Ведарий" ] || { echo "$title"; tail -n 20 "$work/openwith.log"; }

# No glossary: the fatal box, and status 1 once it is closed. Prints "status N" or "no box".
fatal_status() {
    (cd "$1" && shift && xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
        "$0" "$@" >/dev/null 2>&1 & pid=$!
        for _ in $(seq 60); do
            id=$(xdotool search --onlyvisible --name "^Application Error\$" 2>/dev/null | head -n 1) || true
            [ -n "$id" ] && break
            sleep 1
        done
        [ -n "$id" ] || { kill $pid; echo "no box"; exit 0; }
        sleep 1
        xdotool windowactivate --sync "$id" key Return 2>/dev/null || xdotool key Return
        wait $pid
        echo "status $?"' "$wine" "$@" 2>>"$work/missing.log") || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}
mkdir -p "$work/empty"
status=$(fatal_status "$work/empty" "C:\\Program Files\\Vedary\\vedary.exe")
check "no glos in the folder: the fatal box, then status 1" '[ "$status" = "status 1" ]'
[ "$status" = "status 1" ] || echo "$status"
status=$(fatal_status "$work" "C:\\Program Files\\Vedary\\vedary.exe" -- "C:\\users\\Public\\нет такого.mdb")
check "a named file that is not there: the fatal box, then status 1" '[ "$status" = "status 1" ]'
[ "$status" = "status 1" ] || { echo "$status"; tail -n 20 "$work/missing.log"; }
rm -rf "$chosen_dir"
/usr/lib/wine/wineserver -k 2>/dev/null || true

"$wine" "C:\\Program Files\\Vedary\\uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once; wait for that copy.
/usr/lib/wine/wineserver -w
check "no files left" '[ ! -e "$dir" ]'
check "no Start-menu entry left" '[ ! -e "$menu" ]'
check "no registry key left" '! "$wine" reg query "$key" >/dev/null 2>&1'
/usr/lib/wine/wineserver -w
check "nothing else left on drive C: (outside Windows' own folder and the temporary ones)" \
    'files | diff "$work/before.txt" -'
check "the keys of .mdb and .accdb as they were before" 'extensions | diff "$work/extensions-before.txt" -'
check "no mention of Vedary left in the registry" '! grep -qi vedary "$WINEPREFIX"/*.reg'
check "nothing left in the home folder the check gave Wine" \
    '[ -z "$(find "$home" -mindepth 1 -print -quit)" ] || { find "$home" -mindepth 1 | head -n 20; false; }'

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s)"
    exit 1
fi
echo "PASS: the installer"
