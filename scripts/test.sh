#!/bin/bash
# Builds a Release and a sanitizer (address + undefined) tree and runs every
# test, phase by phase:
#   release tests      unit and headless frame tests, install check, memory soak
#   sanitizer tests    the same but the soak (its figure means nothing there)
#   e2e, sanitizer     the real binary under Xvfb, the input storm included
#   e2e, release       the same but the storm (see HACKING.md, "Test phases")
#   fuzzing            the libFuzzer targets in a clang build, a bounded time each
#   package            the Debian package installed into this machine and run
# Benchmarks are built, not run. Each phase writes its whole output to
# build/test-logs/PHASE.log and prints only what failed, with its output; the
# run ends with one line per phase naming each failed test and the line
# "total: N passed, N failed". It exits non-zero exactly when something failed.
# TIVORRA_TEST_VERBOSE=1 also shows every phase's output as it runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release="$root/build/release"
sanitize="$root/build/sanitize"
fuzz="$root/build/fuzz"
logs="$root/build/test-logs"
jobs=$(nproc)
verbose=${TIVORRA_TEST_VERBOSE:-0}

rm -rf "$logs"
mkdir -p "$logs"

phase_lines=()
total_passed=0
total_failed=0

# Runs a command with its output into the log $1 (and to the terminal when verbose).
quietly() {
    local log=$1
    shift
    if [ "$verbose" = 1 ]; then
        "$@" 2>&1 | tee -a "$log"
        return "${PIPESTATUS[0]}"
    fi
    "$@" >>"$log" 2>&1
}

# record PHASE PASSED FAILED SKIPPED [FAILED_NAME...]
record() {
    local phase=$1 passed=$2 failed=$3 skipped=$4
    shift 4
    local line
    line=$(printf '%-18s %s passed, %s failed' "$phase" "$passed" "$failed")
    [ "$skipped" -gt 0 ] && line="$line ($skipped skipped)"
    phase_lines+=("$line")
    local name
    for name in "$@"; do phase_lines+=("    FAILED: $name"); done
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
}

record_not_run() { phase_lines+=("$(printf '%-18s not run: %s' "$1" "$2")"); }

# build_phase PHASE LOG COMMAND...: a failed build is one failure, its log's end shown.
build_phase() {
    local phase=$1 log=$2
    shift 2
    echo "== $phase"
    if quietly "$log" "$@"; then return 0; fi
    echo "== $phase FAILED; the end of $log:"
    grep -E 'error|Error' "$log" | head -n 40
    tail -n 40 "$log"
    record "$phase" 0 1 0 "the build (see $log)"
    return 1
}

# Prints the output ctest kept of the failed test named $2 in log $1.
print_test_output() {
    awk -v name="$2" '
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { showing = (index($0, " " name " ") > 0 && $0 ~ /\*\*\*/) }
        /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { showing = 0 }
        showing { print }
    ' "$1"
}

# ctest_phase PHASE LOG CTEST_ARGS...: runs ctest quietly, records its counts
# and the names of its failed tests, and prints their output.
ctest_phase() {
    local phase=$1 log=$2
    shift 2
    echo "== $phase"
    quietly "$log" ctest --no-label-summary --output-on-failure --no-tests=error "$@"
    local status=$?
    local summary failed=0 total=0 skipped=0 names=()
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$summary" ]; then
        failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    fi
    skipped=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -cE '^\s+[0-9]+ - ')
    mapfile -t names < <(sed -n '/^The following tests FAILED:/,/^$/p' "$log" |
        sed -nE 's/^\s+[0-9]+ - (.*)$/\1/p')
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        # ctest failed without naming a test (no tests, a crash of its own).
        failed=1
        names=("ctest exited with $status (see $log)")
    fi
    [ "$total" -ge $((failed + skipped)) ] || total=$((failed + skipped))
    if [ "$failed" -gt 0 ]; then
        echo "== $phase FAILED: $failed of $total; their output (all of it in $log):"
        local entry
        for entry in "${names[@]}"; do print_test_output "$log" "${entry% (*}"; done
    fi
    record "$phase" $((total - failed - skipped)) "$failed" "$skipped" "${names[@]}"
}

# ---- Dependencies and builds.
if ! quietly "$logs/install-deps.log" bash "$root/scripts/install-deps.sh" --tests; then
    cat "$logs/install-deps.log"
    echo "== Installing what the tests need FAILED"
    echo "total: 0 passed, 1 failed"
    exit 1
fi

release_built=0
build_phase "release build" "$logs/release-build.log" \
    bash -c "cmake -S '$root' -B '$release' -DCMAKE_BUILD_TYPE=Release && cmake --build '$release' -j$jobs" &&
    release_built=1
sanitize_built=0
build_phase "sanitizer build" "$logs/sanitizer-build.log" \
    bash -c "cmake -S '$root' -B '$sanitize' -DCMAKE_BUILD_TYPE=Release -DTIVORRA_SANITIZE=ON -DTIVORRA_BENCH=OFF &&
             cmake --build '$sanitize' -j$jobs" &&
    sanitize_built=1

# ---- Fuzzing: libFuzzer targets in their own clang build, a bounded time each.
if ! command -v clang++ >/dev/null 2>&1; then
    record_not_run "fuzzing" "no clang++"
elif build_phase "fuzz build" "$logs/fuzz-build.log" \
    bash -c "CC=clang CXX=clang++ cmake -S '$root' -B '$fuzz' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVORRA_FUZZ=ON &&
             cmake --build '$fuzz' -j$jobs"; then
    echo "== fuzzing"
    quietly "$logs/fuzzing.log" bash "$root/tests/fuzz/run.sh" "$fuzz"
    fuzz_status=$?
    mapfile -t fuzz_failed < <(sed -nE 's/^fuzz ([a-z_]+) FAILED.*/\1/p' "$logs/fuzzing.log")
    fuzz_passed=$(grep -cE '^fuzz [a-z_]+: .*, exit 0$' "$logs/fuzzing.log")
    if [ "$fuzz_status" -ne 0 ] && [ ${#fuzz_failed[@]} -eq 0 ]; then
        fuzz_failed=("tests/fuzz/run.sh exited with $fuzz_status (see $logs/fuzzing.log)")
    fi
    if [ ${#fuzz_failed[@]} -gt 0 ]; then
        echo "== fuzzing FAILED: ${fuzz_failed[*]}; the run and its reports:"
        cat "$logs/fuzzing.log"
    fi
    record "fuzzing" "$fuzz_passed" "${#fuzz_failed[@]}" 0 "${fuzz_failed[@]}"
fi

# ---- Tests. Labels: see tests/CMakeLists.txt.
if [ "$sanitize_built" = 1 ]; then
    ctest_phase "sanitizer tests" "$logs/sanitizer-tests.log" --test-dir "$sanitize" -LE '^(e2e|soak)$' -j"$jobs"
    # A leak or an error in our code during a real run under X fails here.
    TIVORRA_E2E_REQUIRED=1 ctest_phase "e2e, sanitizer" "$logs/e2e-sanitizer.log" \
        --test-dir "$sanitize" -L '^e2e$' -LE '^package$'
else
    record_not_run "sanitizer tests" "no sanitizer build"
fi

if [ "$release_built" = 1 ]; then
    ctest_phase "release tests" "$logs/release-tests.log" --test-dir "$release" -LE '^e2e$' -j"$jobs"
    # The storm ran in the sanitizer build, where it finds more.
    TIVORRA_E2E_REQUIRED=1 ctest_phase "e2e, release" "$logs/e2e-release.log" \
        --test-dir "$release" -L '^e2e$' -LE '^(package|storm)$'
    # package_e2e builds the Debian package with cpack, installs it with apt
    # into this machine, runs the installed tivorra under Xvfb and removes it
    # again. Outside this script it is skipped.
    TIVORRA_PACKAGE_E2E=1 TIVORRA_E2E_REQUIRED=1 ctest_phase "package" "$logs/package.log" \
        --test-dir "$release" -L '^package$'
else
    record_not_run "release tests" "no release build"
fi

echo
echo "== Summary (whole logs in build/test-logs/)"
printf '%s\n' "${phase_lines[@]}"
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
