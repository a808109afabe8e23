#!/bin/bash
# Remakes the README's pictures in docs/ from the headless snapshot tool: the
# same seed (2) and screen (1280 x 720) every time, so they change only when the
# picture does. ImageMagick re-encodes them losslessly at the highest
# compression, which keeps each well under 400 KB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
docs="$root/docs"
seed=2
width=1280
height=720
MaxBytes=409600

command -v convert >/dev/null || { echo "make-screenshots: needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target snapshot -j"$(nproc)" >/dev/null
mkdir -p "$docs"

# NAME FRAMES [snapshot options...]
shoot() {
    local name=$1 frames=$2
    shift 2
    local raw="$docs/$name.raw.png"
    "$build/snapshot" "$frames" "$raw" - "$seed" "$width" "$height" "$@" >/dev/null
    convert "$raw" -strip -define png:compression-level=9 -define png:compression-filter=5 "$docs/$name.png"
    rm -f "$raw"
    local bytes
    bytes=$(stat -c %s "$docs/$name.png")
    echo "docs/$name.png: $bytes bytes"
    if [ "$bytes" -gt "$MaxBytes" ]; then
        echo "make-screenshots: docs/$name.png is over $MaxBytes bytes" >&2
        exit 1
    fi
}

# The system at zoom 1, 90 frames after start-up.
shoot system 90
# Zoomed out (minus held for 24 frames: scale 0.28) with the orbit rings shown (O tapped).
shoot orbits 24 --hold minus --tap o
# The gas giant Odefi clicked in the first frame, 12 frames on: highlight, ring and panel.
shoot selected 12 --move -376 69 --click
