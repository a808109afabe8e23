#!/bin/bash
# CPU per frame in a screensaver daemon's window against a normal start, side by
# side under one Xvfb: the program on the screen it chooses (the CPU compositor
# there) and forced onto the GL renderer, normally, in a 1920 x 1080 window
# given through XSCREENSAVER_WINDOW, and in a 320 x 240 preview window. The
# rounds are interleaved; the table shows medians of CPU ms per frame and of
# presents per second, the worst 99th-percentile frame interval and the late
# frames (over 1.5 refresh periods) summed over the rounds.
#
#   tools/screensaver_cost.sh [ROUNDS [SECONDS [BUILD_DIR]]]     (default 3 10 build/release)
#
# Pin it yourself, e.g. taskset -c 12-13 tools/screensaver_cost.sh. Raw lines go
# to $BUILD_DIR/screensaver_cost_rounds.txt. Needs Xvfb and the tests' host_window helper.
set -euo pipefail

rounds=${1:-3}
seconds=${2:-10}
build=${3:-build/release}
probe="$build/frame_cost_probe"
host_window="$build/tests/e2e_host_window"
raw="$build/screensaver_cost_rounds.txt"
for tool in "$probe" "$host_window"; do [ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }; done
: >"$raw"

display=""
for n in $(seq 170 230); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    display=":$n"
    break
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
hosts=()
trap 'kill "${hosts[@]}" 2>/dev/null; wait "${hosts[@]}" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null' EXIT
export DISPLAY=$display
sleep 1

start_host() {
    local log
    log=$(mktemp)
    "$host_window" "$1" "$2" >"$log" &
    hosts+=($!)
    for _ in $(seq 1 50); do
        [ -s "$log" ] && break
        sleep 0.1
    done
    head -n 1 "$log"
    rm -f "$log"
}
full=$(start_host 1920 1080)
preview=$(start_host 320 240)
# The preview's own starting scale (240 / 1080); the probe sets the scale itself.
preview_zoom=0.2222

# label|window|mode|extra arguments
configs=(
    "normal start 1920x1080|none|chosen|"
    "daemon window 1920x1080|$full|chosen|"
    "daemon preview 320x240|$preview|chosen|--zoom $preview_zoom"
    "normal start 1920x1080|none|renderer|"
    "daemon window 1920x1080|$full|renderer|"
)
for round in $(seq 1 "$rounds"); do
    for config in "${configs[@]}"; do
        IFS='|' read -r label window mode extra <<<"$config"
        environment=(-u XSCREENSAVER_WINDOW)
        [ "$window" = none ] || environment=(XSCREENSAVER_WINDOW="$window")
        # shellcheck disable=SC2086  # extra arguments are words
        line=$(env "${environment[@]}" "$probe" "$mode" "$seconds" --planets 15 $extra)
        echo "round=$round label=\"$label\" $line" | tee -a "$raw" >&2
    done
done

awk '
function value(line, key,   m) { if (match(line, key "=[^ ]+")) { m = substr(line, RSTART, RLENGTH); sub(/^[^=]*=/, "", m); return m } return "" }
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    match($0, /label="[^"]*"/); label = substr($0, RSTART + 7, RLENGTH - 8)
    key = label " | " value($0, "screen")
    if (!(key in cpu)) order[++count] = key
    cpu[key] = cpu[key] " " value($0, "cpu_ms_per_frame")
    fps[key] = fps[key] " " value($0, "presents_per_s")
    p99 = value($0, "interval_p99_ms") + 0; if (p99 > worst[key]) worst[key] = p99
    late[key] += value($0, "late_frames")
}
END {
    printf "%-26s %-11s %14s %12s %16s %12s\n", "run", "screen", "CPU ms/frame", "presents/s", "worst p99 ms", "late frames"
    for (i = 1; i <= count; i++) {
        split(order[i], parts, " \\| ")
        printf "%-26s %-11s %14.3f %12.2f %16.2f %12d\n", parts[1], parts[2], median(cpu[order[i]]), median(fps[order[i]]), worst[order[i]], late[order[i]]
    }
}' "$raw"
