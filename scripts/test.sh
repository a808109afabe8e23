#!/bin/bash
# Builds a Release and a sanitizer (address + undefined) tree and runs every
# test: unit and headless frame tests in both, and the end-to-end tests against
# the real binary under Xvfb in both (the sanitizer's reports break their
# "prints nothing" checks). Benchmarks are built, not run. Exits non-zero when
# anything fails; ctest's summary ends the output.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release="$root/build/release"
sanitize="$root/build/sanitize"
jobs=$(nproc)

bash "$root/scripts/install-deps.sh" --tests || exit 1

echo "== Release build"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build "$release" -j"$jobs" || exit 1

echo "== Sanitizer build"
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Release -DTIVORRA_SANITIZE=ON -DTIVORRA_BENCH=OFF >/dev/null || exit 1
cmake --build "$sanitize" -j"$jobs" || exit 1

echo "== Tests under the sanitizers"
sanitize_status=0
ctest --test-dir "$sanitize" -LE e2e -j"$jobs" --output-on-failure || sanitize_status=1
if [ "$sanitize_status" -ne 0 ]; then
    echo "== Sanitizer tests FAILED (see above); running the Release tests anyway"
fi

echo "== End-to-end tests of the sanitizer build"
# A leak or an error in our code during a real run under X fails here.
sanitize_e2e_status=0
TIVORRA_E2E_REQUIRED=1 ctest --test-dir "$sanitize" -L e2e --output-on-failure || sanitize_e2e_status=1

# The Debian package: package_e2e among the Release tests builds it with cpack,
# installs it with apt into this machine, runs the installed tivorra under Xvfb
# and removes it again. Outside this script it is skipped.
export TIVORRA_PACKAGE_E2E=1

echo "== Tests in the Release build, end-to-end included"
release_status=0
TIVORRA_E2E_REQUIRED=1 ctest --test-dir "$release" -j"$jobs" --output-on-failure || release_status=1

[ "$sanitize_status" -eq 0 ] && [ "$sanitize_e2e_status" -eq 0 ] && [ "$release_status" -eq 0 ]
