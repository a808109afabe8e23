#!/bin/bash
# Start-up times and memory of two builds side by side under one private Xvfb:
#
#   tools/startup_probe.sh BASE_TIVORRA NEW_TIVORRA [REPEATS [WIDTHxHEIGHT]]   (default 7, 1920x1080)
#
# Runs each binary with 15 and 20 planets, at the default 60 Hz pacing and
# with SDL_RENDER_VSYNC=0 (as on a display much faster than the painting),
# alternating the two builds, and prints the medians of: exec to the first
# progress-bar frame, to the first frame of the running system, the
# span between them, the peak resident memory and the threads by then. The
# figures come from tools/present_probe_shim.c, preloaded into the program; it
# ends the program after that first frame.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,12p "$0"; exit 2; }
base=$1
new=$2
repeats=${3:-7}
size=${4:-1920x1080}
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
    [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] || break
done
# -noreset: the program's first connection (its probe whether the display
# takes it) is the server's only client, and a server that resets when it
# leaves refuses the next one for a moment.
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1.5
kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb :$display did not start" >&2; exit 1; }

# Bar frames: one before the stars, after the stars, after the haze, after
# each planet, and two after the sun; then the first frame of the loop.
run_once() {  # binary planets vsync(1|0) -> "bar frame peak-MB threads"
    local presents=$(($2 + 5)) out="$work/times"
    local -a vsync_env=()
    [ "$3" = 0 ] && vsync_env=(SDL_RENDER_VSYNC=0)
    rm -f "$out"
    # $EPOCHREALTIME "1234.567890" as microseconds: the exec is timed from here.
    env DISPLAY=":$display" "${vsync_env[@]}" STARTUP_PROBE_PRESENTS=$presents STARTUP_PROBE_OUT="$out" \
        STARTUP_PROBE_EXEC_US="${EPOCHREALTIME/./}" LD_PRELOAD="$work/shim.so" timeout 60 "$1" "$2" >/dev/null 2>&1 || true
    [ -s "$out" ] || { echo "no times from $1" >&2; exit 1; }
    echo "$(sed -n 1p "$out") $(sed -n "${presents}p" "$out") $(awk '$1 == "peak" { printf "%.1f %d", $2 / 1024, $3 }' "$out")"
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

echo "medians of $repeats runs, ms from exec (Xvfb :$display at $size, $(nproc) processors)"
printf '%-8s %-10s %-6s %10s %12s %13s %8s %8s\n' planets pacing build "first bar" "first frame" "bar to frame" "peak MB" threads
for planets in 15 20; do
    for vsync in 1 0; do
        pacing=$([ "$vsync" = 1 ] && echo "60 Hz" || echo "vsync off")
        for build in base new; do
            file="$work/$build-$planets-$vsync"
            bar=$(awk '{ print $1 }' "$file" | median)
            frame=$(awk '{ print $2 }' "$file" | median)
            span=$(awk '{ print $2 - $1 }' "$file" | median)
            peak=$(awk '{ print $3 }' "$file" | median)
            threads=$(awk '{ print $4 }' "$file" | median)
            printf '%-8s %-10s %-6s %10.1f %12.1f %13.1f %8.1f %8s\n' "$planets" "$pacing" "$build" "$bar" "$frame" "$span" "$peak" "$threads"
            eval "bar_$build=$bar span_$build=$span peak_$build=$peak"
        done
        awk -v bb="$bar_base" -v bn="$bar_new" -v sb="$span_base" -v sn="$span_new" -v pb="$peak_base" -v pn="$peak_new" \
            'BEGIN { printf "%-19s new / base: first bar %.2f, bar to frame %.2f, peak %.2f\n", "", bn / bb, sn / sb, pn / pb }'
    done
done
