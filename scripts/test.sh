#!/usr/bin/env bash
# Installs what is needed, builds Ведарий with its tests and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
# The independent JavaScript reader that also checks the test Access files, where npm is at hand.
if command -v npm >/dev/null 2>&1; then
    npm ci --prefix tests/support/mdbreader --no-audit --no-fund --silent || echo "mdb-reader not installed: its checks will be skipped"
fi
cmake -S . -B build-tests -G Ninja -DVEDARY_BUILD_TESTS=ON -DVEDARY_WERROR=ON
cmake --build build-tests
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 60 "$@"
