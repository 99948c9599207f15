#!/usr/bin/env bash
# Builds Ведарий and its tests with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset, in build-asan) and runs every test headless. Any memory error, leak or
# undefined behaviour fails the test it happens in. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake --preset asan
cmake --build --preset asan
ctest --preset asan "$@"
