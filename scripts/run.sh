#!/usr/bin/env bash
# Installs what is needed, builds Ведарий and opens it on the sample glossary.
# With "access" as the argument it opens the sample as an Access file instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVEDARY_BUILD_TESTS=OFF
cmake --build build
viewer="$PWD/build/app/vedary"
folder="$PWD/build"
[ "${1:-}" = "access" ] && folder="$PWD/build/access"
# The viewer opens the file "glos" in its working directory.
cd "$folder"
exec "$viewer"
