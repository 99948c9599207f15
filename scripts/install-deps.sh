#!/usr/bin/env bash
# Installs the Debian packages needed to build and run Ведарий and its tests.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libsqlite3-dev mdbtools-dev mdbtools libzip-dev libicu-dev
    fonts-dejavu-core
    # The static checks: formatting and clang-tidy with its parallel runner.
    clang-format clang-tidy
    # The viewer under a window manager on a real X server.
    xvfb xauth openbox xdotool x11-utils
    # The checks of the installed desktop files and manual pages, and the Debian package.
    desktop-file-utils appstream shared-mime-info man-db groff-base dpkg-dev file lintian
    # A StarDict-format dictionary program, which reads the exported dictionaries in the tests.
    sdcv
    # The fuzz targets: clang with libFuzzer (Debian 12's clang is clang 14, and
    # libclang-rt-14-dev holds libclang_rt.fuzzer and the sanitizer runtimes).
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
