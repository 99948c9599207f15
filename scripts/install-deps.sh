#!/usr/bin/env bash
# Installs the Debian packages Ведарий needs: always those for building and running it, and
#   --tests       also those of the tests, the benchmarks, the static checks, the fuzz targets and
#                 the package;
#   --screenshot  also those scripts/screenshot.sh takes the picture with.
# As root it runs apt-get itself, otherwise through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libsqlite3-dev mdbtools-dev zlib1g-dev libzip-dev libicu-dev nettle-dev
    fonts-dejavu-core
)
tests=(
    mdbtools
    # The static checks: formatting and clang-tidy with its parallel runner.
    clang-format clang-tidy
    # The viewer on a real X server under a window manager; the start-up benchmark under Wine
    # watches that server for the window (bench/wine-startup.sh).
    xvfb xauth openbox xdotool x11-utils libx11-dev
    # The checks of the installed desktop files and manual pages, and the Debian package.
    desktop-file-utils appstream shared-mime-info xdg-utils man-db groff-base file
    dpkg-dev debhelper fakeroot lintian
    # A StarDict-format dictionary program, which reads the exported dictionaries in the tests.
    sdcv
    # The fuzz targets: clang with libFuzzer (Debian 12's clang is clang 14, and
    # libclang-rt-14-dev holds libclang_rt.fuzzer and the sanitizer runtimes).
    clang libclang-rt-14-dev
)
screenshot=(xvfb xauth xdotool imagemagick)

for group in "$@"; do
    case $group in
    --tests) packages+=("${tests[@]}") ;;
    --screenshot) packages+=("${screenshot[@]}") ;;
    *)
        echo "install-deps.sh: unknown group $group (--tests, --screenshot)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps.sh: these packages are missing and there is no sudo to install them with:" >&2
        echo "  ${missing[*]}" >&2
        echo "install them as root (apt-get install ${missing[*]}) and run this again" >&2
        exit 1
    fi
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
