#!/bin/bash
# Runs each fuzz target for a bounded time from a copy of its committed corpus
# and prints what it did. Usage: run.sh FUZZ_BUILD_DIR [PLANET_COUNT_SECONDS FRAME_INPUT_SECONDS]
# Exits non-zero when a target crashed, broke an invariant or leaked; the input
# that did it is left in the work directory under build/.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 FUZZ_BUILD_DIR [PLANET_COUNT_SECONDS FRAME_INPUT_SECONDS]}
work="$build/fuzz-runs"
status=0

# target seconds max_len extra-flags...
run_target() {
    local target=$1 seconds=$2 max_len=$3
    shift 3
    local corpus="$work/$target/corpus"
    rm -rf "$work/$target"
    mkdir -p "$corpus"
    cp "$here/corpus/${target%_fuzz}"/* "$corpus"/
    local seeds
    seeds=$(ls "$corpus" | wc -l)
    echo "== fuzz $target: ${seconds} s from $seeds seeds"
    (cd "$work/$target" && "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=120 -print_final_stats=1 "$@" "$corpus" >log.txt 2>&1)
    local result=$?
    local executions units
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log.txt")
    units=$(ls "$corpus" | wc -l)
    grep -E '^(INFO: Done|Done) |DONE' "$work/$target/log.txt" | tail -n 1
    echo "fuzz $target: ${executions:-?} executions in ${seconds} s, corpus $seeds -> $units inputs, exit $result"
    if [ "$result" -ne 0 ]; then
        # The whole report, stack included; only libFuzzer's progress lines are left out.
        echo "fuzz $target FAILED; its log ($work/$target/log.txt) without the progress lines:"
        grep -vE '^#[0-9]+ ' "$work/$target/log.txt"
        status=1
    fi
}

run_target planet_count_fuzz "${2:-30}" 64 -dict="$here/planet_count.dict"
run_target frame_input_fuzz "${3:-60}" 2048
exit "$status"
