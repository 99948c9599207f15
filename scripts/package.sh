#!/usr/bin/env bash
# Makes the Debian package the Debian way, dpkg-buildpackage -b with debhelper (debian/), from
# a copy of the working tree, twice in two folders, the first running the test suite: the two
# must be the same byte for byte.
# Then checks the package (tests/install/check-package.sh). Everything is kept in
# build-package/ (another folder: the first argument); the packages are build-package/*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh --tests
out=$(realpath -m "${1:-build-package}")
rm -rf "$out"
mkdir -p "$out"
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)

# The packager's own options (noopt, nostrip, ...) are kept; parallel= is added where they set none.
options=${DEB_BUILD_OPTIONS:-}
[[ $options =~ (^|[[:space:],])parallel= ]] || options="${options:+$options }parallel=$(nproc)"

for build in 1 2; do
    # dpkg-buildpackage writes beside the source folder, so each build has a folder of its own.
    src=$out/$build/vedary-$version
    mkdir -p "$src"
    git ls-files -z --cached --others --exclude-standard \
        | tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$src"
    # The first build runs the test suite (dh_auto_test). The second is there to be compared
    # with the first: it leaves the tests out (the nocheck build profile), so the comparison
    # also shows that building and running them changes nothing in the package.
    if [ "$build" = 2 ]; then
        export DEB_BUILD_PROFILES="${DEB_BUILD_PROFILES:+$DEB_BUILD_PROFILES }nocheck"
    fi
    echo "dpkg-buildpackage -b ($build of 2, the log in $out/$build/build.log)"
    if ! (cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -b -us -uc) >"$out/$build/build.log" 2>&1; then
        grep -v '^\[[0-9]*/[0-9]*\] ' "$out/$build/build.log" | tail -n 40
        echo "FAIL: dpkg-buildpackage -b"
        exit 1
    fi
done

failures=0
for deb in "$out"/1/*.deb; do
    name=${deb##*/}
    one=$(sha256sum <"$deb")
    two=$(sha256sum <"$out/2/$name" 2>/dev/null || echo missing)
    if [ "$one" = "$two" ]; then
        echo "ok: $name is the same in both builds (${one%% *})"
    else
        echo "FAIL: $name differs between two builds"
        failures=$((failures + 1))
    fi
    cp "$deb" "$out/"
done
cp "$out"/1/*.changes "$out"/1/*.buildinfo "$out/"

sh "$root/tests/install/check-package.sh" "$out/vedary_${version}_$arch.deb" "$out/vedary-dbgsym_${version}_$arch.deb" \
    "$out/vedary_${version}_$arch.changes" io.github.vedary.Vedary || failures=$((failures + 1))
exit $((failures > 0))
