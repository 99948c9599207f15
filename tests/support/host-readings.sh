#!/usr/bin/env bash
# host-readings.sh <shared test data folder> <output folder>
# Stores what mdbtools' mdb-json prints and what mdb-reader reads for each Access-made file of
# the shared test data (its jet/ folder), for tests that run where neither tool is at hand: the
# Windows build's, under Wine. It reads every table mdb-tables lists, the system tables too:
#   <output>/mdb-json/<file>/<table>.json   what `mdb-json <file> <table>` prints
#   <output>/mdb-reader/<file>.json         what mdbreader/check.mjs prints
# <file> is the path inside the shared folder, <table> the name percent-encoded (all but ASCII
# letters, digits, '-' and '_'). A tool missing here leaves its folder out, and the tests skip
# saying so; a reading that fails is left out and told on stderr, and a test that needs it fails.
# The damaged files (hostile/) are not read: libmdb's catalog reader loops on them.
set -euo pipefail
shared=$1
out=$2
mdbreader=$(cd "$(dirname "$0")" && pwd)/mdbreader
rm -rf "$out"
mkdir -p "$out"
shopt -s nullglob
files=("$shared"/jet/*.mdb "$shared"/jet/*.accdb)

# As the tests run the tools: with PATH and a UTF-8 locale only, so that no MDBOPTS or the
# like changes what they print.
run() {
    env -i PATH="$PATH" LC_ALL=C.UTF-8 timeout 60 "$@"
}

encode() {
    local LC_ALL=C name=$1 c i encoded=
    for ((i = 0; i < ${#name}; i++)); do
        c=${name:i:1}
        case $c in
        [A-Za-z0-9_-]) encoded+=$c ;;
        *)
            printf -v c '%%%02X' "'$c"
            encoded+=$c
            ;;
        esac
    done
    printf '%s' "$encoded"
}

failed() {
    echo "host-readings.sh: $*: failed, left out" >&2
}

if command -v mdb-json >/dev/null && command -v mdb-tables >/dev/null; then
    for file in "${files[@]}"; do
        relative=${file#"$shared"/}
        mkdir -p "$out/mdb-json/$relative"
        if ! tables=$(run mdb-tables -S -1 "$file"); then
            failed "mdb-tables $relative"
            continue
        fi
        while IFS= read -r table; do
            [ -n "$table" ] || continue
            reading=$out/mdb-json/$relative/$(encode "$table").json
            run mdb-json "$file" "$table" >"$reading" 2>/dev/null || {
                rm -f "$reading"
                failed "mdb-json $relative $table"
            }
        done <<<"$tables"
    done
fi

if command -v node >/dev/null && [ -f "$mdbreader/node_modules/mdb-reader/package.json" ]; then
    for file in "${files[@]}"; do
        relative=${file#"$shared"/}
        reading=$out/mdb-reader/$relative.json
        mkdir -p "$(dirname "$reading")"
        run node "$mdbreader/check.mjs" "$file" >"$reading" || {
            rm -f "$reading"
            failed "mdb-reader $relative"
        }
    done
fi
