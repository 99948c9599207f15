#!/bin/sh
# The Debian package as a distribution checks it: the files it holds (the example skin among
# them, unpacked and uncompressed as a skin folder must be), its control fields, the
# hardening of its programs, and lintian at its most pedantic, which must report nothing that
# debian/vedary.lintian-overrides does not explain.
# Usage: check-package.sh DEB DBGSYM-DEB CHANGES DESKTOP-ID
set -u
deb=$1
dbgsym=$2
changes=$3
id=$4

failures=0
fail() {
    printf 'FAIL: %s\n' "$1"
    [ $# -lt 2 ] || printf '%s\n' "$2"
    failures=$((failures + 1))
}
for file in "$deb" "$dbgsym" "$changes"; do
    [ -f "$file" ] || { echo "FAIL: no $file"; exit 1; }
done

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in \
    ./usr/bin/vedary ./usr/bin/vedary-open ./usr/bin/vedary-export ./usr/libexec/vedary/vedary-choose \
    "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    ./usr/share/icons/hicolor/16x16/apps/$id.png ./usr/share/icons/hicolor/128x128/apps/$id.png \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/man/man1/vedary.1.gz ./usr/share/man/ru/man1/vedary.1.gz \
    ./usr/share/man/man1/vedary-open.1.gz ./usr/share/man/ru/man1/vedary-open.1.gz \
    ./usr/share/man/man1/vedary-export.1.gz ./usr/share/man/ru/man1/vedary-export.1.gz \
    ./usr/share/doc/vedary/copyright ./usr/share/doc/vedary/changelog.gz ./usr/share/doc/vedary/examples/glos \
    ./usr/share/doc/vedary/examples/skins/Golden/Options.dat ./usr/share/doc/vedary/examples/skins/Golden/Master.bmp \
    ./usr/share/doc/vedary/examples/skins/Golden/ButtonHuge.bmp ./usr/share/doc/vedary/examples/skins/skin-format.md \
    "./usr/share/mime/packages/$id.xml" ./usr/share/vedary/skins/; do
    printf '%s\n' "$listing" | grep -qxF -- "$file" || fail "the package does not hold $file"
done
# The uninstaller is for an install into a folder of one's own; the package manager removes a package.
printf '%s\n' "$listing" | grep -qxF ./usr/libexec/vedary/uninstall && fail "the package holds the uninstaller"
printf '%s\n' "$listing" | grep -v -e '^\./usr/' -e '^\./$' && fail "the package holds files outside /usr"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vedary ] || fail "Package is not vedary"
[ "$(field Section)" = text ] || fail "Section is not text"
depends=$(field Depends)
# The Qt the program was built with, exactly, as its use of Qt's private API needs.
qt=$(dpkg-query -W -f '${Version}' libqt6core6 | sed 's/[+-].*//')
printf '%s\n' "$depends" | grep -qF "qt6-base-abi (= $qt)" || fail "Depends does not hold qt6-base-abi (= $qt)" "$depends"
for lib in libqt6widgets6 libmdb3 libsqlite3-0 zlib1g libnettle8; do
    printf '%s\n' "$depends" | grep -q "$lib" || fail "Depends does not name $lib" "$depends"
done
# Skins are read with zlib: no program of the package links libzip (nor libcrypto through it).
printf '%s\n' "$depends" | grep -q libzip && fail "Depends names libzip" "$depends"
[ "$(dpkg-deb -f "$dbgsym" Package)" = vedary-dbgsym ] || fail "the debug symbols are not in vedary-dbgsym"

# The programs as Debian's hardening makes them: BIND_NOW, RELRO, the stack protector,
# position-independent, no RUNPATH, no .comment section. (Whether FORTIFY applies is lintian's
# hardening-no-fortify-functions, below.)
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for program in usr/bin/vedary usr/bin/vedary-export usr/libexec/vedary/vedary-choose; do
    elf=$unpacked/$program
    [ -f "$elf" ] || { fail "$program is missing, its hardening unchecked"; continue; }
    dynamic=$(readelf -d "$elf")
    printf '%s\n' "$dynamic" | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "$program is not linked with BIND_NOW"
    printf '%s\n' "$dynamic" | grep -q 'RUNPATH\|RPATH' && fail "$program has a RUNPATH" "$(printf '%s\n' "$dynamic" | grep PATH)"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no RELRO"
    readelf -hW "$elf" | grep -q 'DYN (Position-Independent' || fail "$program is not position-independent"
    readelf -SW "$elf" | grep -q ' \.comment ' && fail "$program keeps its .comment section"
    nm -D "$elf" | grep -q __stack_chk_fail || fail "$program has no stack protector"
done
rm -rf "$unpacked"

# Installed and purged in a scratch root of its own, the package leaves nothing behind and
# dpkg warns of nothing: no folder of it is meant to receive the user's files (a user's skin
# goes into ~/.local/share/vedary/skins).
scratch=$(mktemp -d)
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates" "$scratch/var/lib/dpkg/triggers"
: >"$scratch/var/lib/dpkg/status"
scratch_dpkg() { dpkg --root="$scratch" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@" 2>&1; }
if ! out=$(scratch_dpkg -i "$deb"); then
    fail "dpkg -i into a scratch root" "$out"
elif ! out=$(scratch_dpkg --purge vedary); then
    fail "dpkg --purge in a scratch root" "$out"
elif printf '%s\n' "$out" | grep -qi warning; then
    fail "dpkg --purge warns" "$out"
elif [ -e "$scratch/usr" ]; then
    fail "dpkg --purge leaves files behind" "$(cd "$scratch" && find usr)"
else
    echo "ok: installed and purged without a warning or a leftover"
fi
rm -rf "$scratch"

echo "lintian --pedantic:"
lintian_status=0
out=$(lintian --no-cfg --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" 2>&1) || lintian_status=$?
# Run as root, lintian says it would rather not be; that line is not a finding.
out=$(printf '%s\n' "$out" | grep -v '^running with root privileges is not recommended!$')
if [ "$lintian_status" -ne 0 ] || [ -n "$out" ]; then
    fail "lintian reports what follows (status $lintian_status)" "$out"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "ok: $deb"
