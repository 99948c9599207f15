#!/bin/sh
# The uninstaller of an install into a folder of one's own, as a user meets it: installed into a
# fresh folder where a skin and a program of the user's own already are, the tree moved
# elsewhere, then removed by <prefix>/libexec/vedary/uninstall. Every file the install wrote must
# be gone, the user's files kept, and the desktop and MIME databases there no longer name the
# program. The uninstaller is not part of the Debian package (check-package.sh).
# Usage: check-uninstall.sh BUILD-DIR DESKTOP-ID
set -u
build=$1
id=$2

. "$(dirname "$0")/checks.sh"
need update-desktop-database update-mime-database
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/installed
moved=$work/moved

mkdir -p "$prefix/share/vedary/skins/Mine" "$prefix/share/applications"
echo "[GENERAL]" >"$prefix/share/vedary/skins/Mine/Options.dat"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%f\nMimeType=text/plain;\n' \
    >"$prefix/share/applications/other.desktop"
if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
    fail "cmake --install" "$out"
    exit 1
fi
manifest=$build/install_manifest.txt
[ -x "$prefix/libexec/vedary/uninstall" ] || fail "the install wrote no uninstaller"
grep -q "^application/vnd.ms-access=.*$id.desktop" "$prefix/share/applications/mimeinfo.cache" \
    || fail "the install did not name the program in mimeinfo.cache"

mv "$prefix" "$moved"
if out=$("$moved/libexec/vedary/uninstall" 2>&1); then
    echo "ok: the uninstaller ends with status 0: $out"
else
    fail "the uninstaller fails" "$out"
fi
left=
while IFS= read -r file; do
    relative=${file#"$prefix"/}
    if [ -e "$moved/$relative" ] || [ -L "$moved/$relative" ]; then
        left="$left $relative"
    fi
done <"$manifest"
[ -z "$left" ] || fail "the uninstaller leaves installed files:$left"
for folder in libexec/vedary share/doc/vedary; do
    [ ! -e "$moved/$folder" ] || fail "the uninstaller leaves $folder" "$(cd "$moved" && find "$folder")"
done
[ -f "$moved/share/vedary/skins/Mine/Options.dat" ] || fail "the uninstaller removed the user's own skin"
[ -f "$moved/share/applications/other.desktop" ] || fail "the uninstaller removed another program's desktop entry"
cache=$moved/share/applications/mimeinfo.cache
if grep -q "$id" "$cache" 2>/dev/null || ! grep -q "^text/plain=other.desktop;" "$cache" 2>/dev/null; then
    fail "the uninstaller did not refresh mimeinfo.cache" "$(cat "$cache" 2>&1)"
fi
if grep -q "vedary" "$moved/share/mime/globs2" 2>/dev/null || [ ! -f "$moved/share/mime/globs2" ]; then
    fail "the uninstaller did not refresh the MIME database" "$(cat "$moved/share/mime/globs2" 2>&1)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "ok: removed from a moved installation, the user's files kept, the databases refreshed"
