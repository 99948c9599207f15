#!/bin/sh
# Builds the Debian package from the build tree with CPack and checks it as a distribution
# would: the files it holds, its control fields, and lintian, which must report no error.
# Usage: check-package.sh CPACK BUILD-DIR OUT-DIR VERSION DESKTOP-ID
set -u
cpack=$1
build=$2
out=$3
version=$4
id=$5

for tool in dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

rm -rf "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
    cat "$out.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
deb=$out/vedary_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    ls -l "$out"
    echo "FAIL: no package $deb"
    exit 1
fi

failures=0
fail() {
    printf 'FAIL: %s\n' "$1"
    failures=$((failures + 1))
}

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
printf '%s\n' "$listing"
for file in \
    ./usr/bin/vedary ./usr/bin/vedary-open \
    "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    ./usr/share/icons/hicolor/16x16/apps/$id.png ./usr/share/icons/hicolor/32x32/apps/$id.png \
    ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/64x64/apps/$id.png \
    ./usr/share/icons/hicolor/72x72/apps/$id.png ./usr/share/icons/hicolor/96x96/apps/$id.png \
    ./usr/share/icons/hicolor/128x128/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/man/man1/vedary.1.gz ./usr/share/man/ru/man1/vedary.1.gz \
    ./usr/share/man/man1/vedary-open.1.gz ./usr/share/man/ru/man1/vedary-open.1.gz \
    ./usr/share/doc/vedary/copyright ./usr/share/doc/vedary/examples/glos "./usr/share/mime/packages/$id.xml" \
    ./usr/share/vedary/skins/; do
    printf '%s\n' "$listing" | grep -qxF -- "$file" || fail "the package does not hold $file"
done
# Nothing of the tests or the build tree is packaged.
printf '%s\n' "$listing" | grep -v '^\./usr/' && fail "the package holds files outside /usr"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vedary ] || fail "Package is not vedary"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ "$(field Section)" = text ] || fail "Section is not text"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Recommends)" = "qt6-translations-l10n, fonts-dejavu-core" ] || fail "Recommends: $(field Recommends)"
# The shared libraries' packages, as dpkg-shlibdeps finds them.
for lib in libqt6widgets6 libmdb3 libsqlite3-0 libzip4; do
    field Depends | grep -q "$lib" || fail "Depends does not name $lib: $(field Depends)"
done

echo "lintian:"
if ! lintian --no-cfg --fail-on error --display-level ">=warning" "$deb"; then
    fail "lintian reports errors"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "ok: $deb"
