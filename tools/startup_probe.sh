#!/bin/bash
# Start-up times of two builds side by side under one private Xvfb:
#
#   tools/startup_probe.sh BASE_TIVORRA NEW_TIVORRA [REPEATS]    (default 7)
#
# Runs each binary with 15 and 20 planets, at the default 60 Hz pacing and
# with SDL_RENDER_VSYNC=0 (as on a display much faster than the painting),
# alternating the two builds, and prints the medians of: program load to the
# first progress-bar frame, to the first frame of the running system, and the
# span between them. The times come from tools/present_probe_shim.c,
# preloaded into the program; it ends the program after that first frame.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,11p "$0"; exit 2; }
base=$1
new=$2
repeats=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$work/shim.so" "$here/present_probe_shim.c" -ldl

# A display of our own: others run Xvfb on this machine too.
for _ in $(seq 1 50); do
    display=$((200 + RANDOM % 100))
    [ -e "/tmp/.X$display-lock" ] || break
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1.5

# Bar frames: one before the stars, after the stars, after the haze, after
# each planet, and two after the sun; then the first frame of the loop.
run_once() {  # binary planets vsync(1|0) -> "bar frame"
    local presents=$(($2 + 5)) out="$work/times"
    local -a vsync_env=()
    [ "$3" = 0 ] && vsync_env=(SDL_RENDER_VSYNC=0)
    rm -f "$out"
    env DISPLAY=":$display" "${vsync_env[@]}" STARTUP_PROBE_PRESENTS=$presents STARTUP_PROBE_OUT="$out" \
        LD_PRELOAD="$work/shim.so" timeout 60 "$1" "$2" >/dev/null 2>&1 || true
    [ -s "$out" ] || { echo "no times from $1" >&2; exit 1; }
    echo "$(sed -n 1p "$out") $(sed -n "${presents}p" "$out")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for planets in 15 20; do
    for vsync in 1 0; do
        for build in base new; do : > "$work/$build-$planets-$vsync"; done
        for _ in $(seq 1 "$repeats"); do
            run_once "$base" "$planets" "$vsync" >> "$work/base-$planets-$vsync"
            run_once "$new" "$planets" "$vsync" >> "$work/new-$planets-$vsync"
        done
    done
done

echo "medians of $repeats runs, ms from program load (Xvfb :$display, $(nproc) processors)"
printf '%-8s %-10s %-6s %12s %12s %14s\n' planets pacing build "first bar" "first frame" "bar to frame"
for planets in 15 20; do
    for vsync in 1 0; do
        pacing=$([ "$vsync" = 1 ] && echo "60 Hz" || echo "vsync off")
        for build in base new; do
            file="$work/$build-$planets-$vsync"
            bar=$(awk '{ print $1 }' "$file" | median)
            frame=$(awk '{ print $2 }' "$file" | median)
            span=$(awk '{ print $2 - $1 }' "$file" | median)
            printf '%-8s %-10s %-6s %12.1f %12.1f %14.1f\n' "$planets" "$pacing" "$build" "$bar" "$frame" "$span"
            eval "span_$build=$span"
        done
        awk -v b="$span_base" -v n="$span_new" 'BEGIN { printf "%-8s %-10s bar to frame: new / base = %.2f\n", "", "", n / b }'
    done
done
