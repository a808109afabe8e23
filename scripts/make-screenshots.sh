#!/bin/bash
# Remakes the README's pictures in docs/ from the headless snapshot tool: three
# systems (seeds) on a 1280 x 720 screen, each still taken after more than a
# second of frames so the status line counts 60 frames a second, and a short
# animation of a fourth. The same seeds give the same bytes every time
# (ImageMagick re-encodes losslessly and without dates), so the pictures change
# only when the program's picture does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
docs="$root/docs"
width=1280
height=720
StillFrames=64          # the status line shows 60 frames a second from the 62nd frame on
MaxStillBytes=409600
MaxAnimationBytes=3145728

bash "$root/scripts/install-deps.sh" --pictures
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target snapshot -j"$(nproc)" >/dev/null
mkdir -p "$docs"
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

# Fails when docs/NAME is over MAX bytes; prints its size.
check_size() {
    local name=$1 max=$2 bytes
    bytes=$(stat -c %s "$docs/$name")
    echo "docs/$name: $bytes bytes"
    if [ "$bytes" -gt "$max" ]; then
        echo "make-screenshots: docs/$name is over $max bytes" >&2
        exit 1
    fi
}

# NAME SEED [snapshot options...]: a still after StillFrames frames.
shoot() {
    local name=$1 seed=$2
    shift 2
    "$build/snapshot" "$StillFrames" "$frames/$name.png" - "$seed" "$width" "$height" "$@" >/dev/null
    convert "$frames/$name.png" -strip -define png:compression-level=9 -define png:compression-filter=5 \
        "$docs/$name.png"
    check_size "$name.png" "$MaxStillBytes"
}

# The orbit view: a blue sun, zoomed out to x0.45 by the wheel, O tapped.
shoot orbits 19 --wheel -55 --tap o
# A yellow sun at x0.70.
shoot system 7 --wheel -30
# A blue sun at x0.70 with its gas giant Teha clicked in the first frame:
# highlight ring, its orbit and the info panel.
shoot selected 8 --wheel -30 --move 239 -270 --click

# Four seconds of a yellow sun's system at 20 pictures a second (every third
# frame of 60), from frame StillFrames on: motion at x1.0, minus held for 18
# frames (to x0.46), O pressed (the rings), more motion; shrunk to 960 x 540
# and quantised per picture without dithering, which keeps the still parts
# identical from picture to picture, so only what moves is stored.
"$build/snapshot" $((StillFrames + 240)) "$frames/last.png" - 16 "$width" "$height" \
    --press minus $((StillFrames + 90)) $((StillFrames + 107)) --press o $((StillFrames + 120)) $((StillFrames + 121)) \
    --series "$frames/motion-" "$StillFrames" 3 >/dev/null
convert -delay 5 -loop 0 "$frames"/motion-*.png -resize 960x540 +dither -layers Optimize "$docs/motion.gif"
check_size motion.gif "$MaxAnimationBytes"
