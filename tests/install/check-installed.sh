#!/bin/sh
# The installed desktop entry, AppStream metadata and manual pages, checked with the tools a
# distribution checks them with; each must be clean, and they must name one another right.
# Usage: check-installed.sh PREFIX DESKTOP-ID
set -u
prefix=$1
id=$2

. "$(dirname "$0")/checks.sh"
need desktop-file-validate appstreamcli man

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml

if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    echo "ok: desktop-file-validate $desktop"
else
    fail "desktop-file-validate $desktop" "$out"
fi
# The launcher by its path in the prefix, so that the entry works before the prefix's bin/ is
# on PATH, and no TryExec that would hide it until then.
grep -qxF "Exec=$prefix/bin/vedary-open %f" "$desktop" || fail "the desktop entry does not start $prefix/bin/vedary-open with the chosen file"
grep -q "^TryExec=" "$desktop" && fail "the desktop entry hides behind TryExec"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -qx "Name=Ведарий" "$desktop" || fail "the desktop entry is not named Ведарий"
grep -qx "StartupWMClass=vedary" "$desktop" || fail "the desktop entry does not name the window's class"
for type in application/vnd.ms-access application/x-vedary-glossary; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not open $type"
done
grep -q "^MimeType=.*sqlite3;" "$desktop" && fail "the desktop entry claims every SQLite database"
[ -x "$prefix/bin/vedary-open" ] || fail "vedary-open is not installed as a program"
[ -x "$prefix/bin/vedary-export" ] || fail "vedary-export is not installed as a program"

# Installed without DESTDIR, as into ~/.local, the prefix's desktop and MIME databases were
# refreshed by the install itself. With the prefix's share/ as XDG_DATA_HOME, the desktop's
# own lookup (xdg-mime) finds the program for Access files and SQLite glossaries, and not as
# the default for other SQLite databases.
if command -v xdg-mime >/dev/null 2>&1; then
    grep -q "^application/vnd.ms-access=.*$id.desktop" "$prefix/share/applications/mimeinfo.cache" 2>/dev/null \
        || fail "the install did not refresh $prefix/share/applications/mimeinfo.cache"
    globs=$prefix/share/mime/globs2
    grep -q '^[0-9]*:application/vnd.ms-access:\*\.accdb$' "$globs" 2>/dev/null \
        || fail "the install did not refresh $prefix/share/mime: .accdb files are not Access databases there"
    grep -q '^[0-9]*:application/x-vedary-glossary:glos:cs$' "$globs" 2>/dev/null \
        || fail "the install did not refresh $prefix/share/mime: glos is not a glossary there"
    config=$(mktemp -d)
    query() { env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$prefix/share" XDG_CONFIG_HOME="$config" xdg-mime query default "$1"; }
    for type in application/vnd.ms-access application/x-vedary-glossary; do
        got=$(query "$type")
        [ "$got" = "$id.desktop" ] || fail "xdg-mime query default $type gives '$got', not $id.desktop"
    done
    got=$(query application/vnd.sqlite3)
    [ "$got" = "$id.desktop" ] && fail "xdg-mime makes the program the default for every SQLite database"
    rm -rf "$config"
    echo "ok: xdg-mime finds $id.desktop for Access files and glossaries, not for other SQLite files"
else
    fail "xdg-mime is not installed (scripts/install-deps.sh --tests installs xdg-utils)"
fi

# --no-net: the screenshot's address is not fetched. Any line of issues (E:, W:, I:) fails.
if out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) && ! printf '%s\n' "$out" | grep -q '^[EWI]:'; then
    echo "ok: appstreamcli validate --no-net $metainfo"
else
    fail "appstreamcli validate --no-net $metainfo" "$out"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metadata does not launch $id.desktop"
grep -q '<summary xml:lang="ru">' "$metainfo" || fail "the metadata has no Russian summary"
for program in vedary vedary-open vedary-export; do
    grep -q "<binary>$program</binary>" "$metainfo" || fail "the metadata does not name $program among what it provides"
done

# The MIME package adds the name and signature of .accdb files to the Access type; it must
# compile together with the shared database.
shared=/usr/share/mime/packages/freedesktop.org.xml
if command -v update-mime-database >/dev/null 2>&1 && [ -f "$shared" ]; then
    mime=$(mktemp -d)
    mkdir "$mime/packages"
    cp "$shared" "$prefix/share/mime/packages/$id.xml" "$mime/packages/"
    if ! out=$(XDG_DATA_DIRS=$mime update-mime-database "$mime" 2>&1); then
        fail "update-mime-database rejects $id.xml" "$out"
    elif ! grep -q '^[0-9]*:application/vnd.ms-access:\*\.accdb$' "$mime/globs2" \
        || ! grep -aq 'Standard ACE DB' "$mime/magic"; then
        fail "the MIME package does not make .accdb files Access databases"
    elif ! grep -qx 'application/x-vedary-glossary application/vnd.sqlite3' "$mime/subclasses" \
        || ! grep -q '^[0-9]*:application/x-vedary-glossary:\*\.glos$' "$mime/globs2"; then
        fail "the MIME package does not make glos and *.glos files SQLite glossaries"
    else
        echo "ok: .accdb files are application/vnd.ms-access, *.glos files SQLite glossaries"
    fi
    rm -rf "$mime"
else
    echo "the MIME package is not checked: shared-mime-info is not installed"
fi

for size in 16 32 48 64 72 96 128; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "no icon $icon"
    elif command -v file >/dev/null 2>&1 && ! file -b "$icon" | grep -q "PNG image data, $size x $size,"; then
        fail "$icon is not a $size x $size PNG" "$(file -b "$icon")"
    fi
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"

# Each page renders with every groff warning on and none given; vedary-open's page is a link
# to vedary's, which man resolves from the root of the manual's language; vedary-export has its own.
for root in "$prefix/share/man" "$prefix/share/man/ru"; do
    for page in vedary vedary-open vedary-export; do
        file=man1/$page.1.gz
        if [ ! -f "$root/$file" ]; then
            fail "no manual page $root/$file"
            continue
        fi
        text=$(cd "$root" && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$file" 2>"${TMPDIR:-/tmp}/vedary-man-$$.err")
        warnings=$(cat "${TMPDIR:-/tmp}/vedary-man-$$.err")
        rm -f "${TMPDIR:-/tmp}/vedary-man-$$.err"
        if [ -n "$warnings" ]; then
            fail "man -l $root/$file warns" "$warnings"
        elif [ "$page" = vedary-export ]; then
            if ! printf '%s\n' "$text" | grep -Eq 'vedary-export +\[--format +sqlite\|stardict\|tsv\] +\[--force\]'; then
                fail "man -l $root/$file does not show the synopsis" "$text"
            else
                echo "ok: man -l $root/$file"
            fi
        elif ! printf '%s\n' "$text" | grep -q "vedary-open \[--\] \[" \
            || ! printf '%s\n' "$text" | grep -q "/share/vedary/skins"; then
            fail "man -l $root/$file does not show the synopsis and the skin folder" "$text"
        else
            echo "ok: man -l $root/$file"
        fi
    done
done

[ -f "$prefix/share/doc/vedary/examples/glos" ] || fail "no sample glossary"
for file in Golden/Options.dat Golden/Master.bmp Golden/ButtonHuge.bmp skin-format.md; do
    [ -f "$prefix/share/doc/vedary/examples/skins/$file" ] || fail "no example skin file $file"
done
[ -d "$prefix/share/vedary/skins" ] || fail "no skin folder"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
