#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (the "fuzz" preset, in build-fuzz), writes their
# seed corpora, and runs each target on its corpus for a while:
#   scripts/fuzz.sh [seconds per target, default 60] [more libFuzzer options...]
# A crash, hang, leak, undefined behaviour or a read that disagrees with itself stops the run and
# fails; the input is kept in build-fuzz/fuzz/findings/. What the runs learn is kept in
# build-fuzz/fuzz/corpus/ and used by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh --tests
cmake --preset fuzz
cmake --build --preset fuzz

fuzz="$PWD/build-fuzz/fuzz"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in store skin; do
    mkdir -p "$fuzz/corpus/$target" "$fuzz/findings"
    # Inputs of a few hundred KB: long definitions, tables of many pages.
    options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -max_len=409600
             -artifact_prefix="$fuzz/findings/$target-")
    seeds=("$fuzz/seeds/$target")
    # Files made by Access itself (Access 97 and its code pages, calculated columns), where the
    # shared test data folder is beside the checkout.
    if [ "$target" = store ] && [ -d ../shared/testdata/jet ]; then
        seeds+=("$(cd ../shared/testdata/jet && pwd)")
    fi
    if [ -f "$fuzz/seeds/$target.dict" ]; then
        options+=(-dict="$fuzz/seeds/$target.dict")
    fi
    echo "fuzz_$target: ${seconds}s"
    # The progress lines are left out; what a finding prints stays.
    set +e
    "$fuzz/fuzz_$target" "${options[@]}" "$@" "$fuzz/corpus/$target" "${seeds[@]}" 2>&1 \
        | grep -v -e "^#[0-9]" -e "^INFO: " -e "^\"" -e "dictionary. ###" -e "NEW_FUNC"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$target failed ($status); the input is in $fuzz/findings/" >&2
        exit "$status"
    fi
done
