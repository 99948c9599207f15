#!/usr/bin/env bash
# Installs what is needed, builds the static Windows libraries (once: they are kept in
# ${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}), cross-builds Ведарий for Windows with
# its tests, runs every test under Wine, then makes the zip and the installer and checks the
# installer under Wine and Xvfb. Arguments are passed to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows-deps.sh
# The installer's check drives the installed program on an X server of its own.
scripts/install-deps.sh --screenshot
cmake --preset windows
cmake --build build-windows
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" "$@"
tests/windows/check-installer.sh
