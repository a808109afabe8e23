#!/bin/bash
# Builds tivorra (Release) and runs it. Arguments go to the program: the
# planet count, 1 to 20 (15 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tivorra -j"$(nproc)"
exec "$build/tivorra" "$@"
