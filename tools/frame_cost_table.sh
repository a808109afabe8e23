#!/bin/bash
# Frame cost of the two screens side by side under Xvfb (software GL, llvmpipe):
# CPU per presented frame of the GL clear-and-present floor, of the program on
# the GL renderer and of the program on the CPU compositor, at 1920 x 1080 and
# 3840 x 2160, with peak memory and presents per second. Every configuration
# runs once per round, rounds interleaved, and the table shows medians.
#
#   tools/frame_cost_table.sh [ROUNDS [SECONDS [BUILD_DIR]]]     (default 5 15 build/release)
#
# Raw lines go to $BUILD_DIR/frame_cost_rounds.txt. Needs xvfb-run.
set -euo pipefail

rounds=${1:-5}
seconds=${2:-15}
build=${3:-build/release}
probe="$build/frame_cost_probe"
raw="$build/frame_cost_rounds.txt"
[ -x "$probe" ] || { echo "no $probe: build first" >&2; exit 1; }
: > "$raw"

# label|mode|arguments
configs_1080=(
    "clear+present|clear|"
    "15 planets, zoom 1|renderer|--planets 15"
    "15 planets, zoom 1|chosen|--planets 15"
    "1 planet|renderer|--planets 1"
    "1 planet|chosen|--planets 1"
    "20 planets|renderer|--planets 20"
    "20 planets|chosen|--planets 20"
    "zoom 0.2|renderer|--zoom 0.2"
    "zoom 0.2|chosen|--zoom 0.2"
    "zoom 3.0|renderer|--zoom 3.0"
    "zoom 3.0|chosen|--zoom 3.0"
    "rings on|renderer|--rings"
    "rings on|chosen|--rings"
    "zoom key held|renderer|--zoom-held"
    "zoom key held|chosen|--zoom-held"
)
configs_2160=(
    "clear+present|clear|"
    "15 planets, zoom 1|renderer|--planets 15"
    "15 planets, zoom 1|chosen|--planets 15"
)

run_size() {
    local size=$1
    shift
    local configs=("$@")
    for ((round = 1; round <= rounds; ++round)); do
        for config in "${configs[@]}"; do
            IFS='|' read -r label mode arguments <<<"$config"
            # shellcheck disable=SC2086
            line=$(xvfb-run -a -s "-screen 0 ${size}x24" "$probe" "$mode" "$seconds" $arguments)
            echo "label=${label// /_} round=$round $line" | tee -a "$raw"
        done
    done
}

run_size 1920x1080 "${configs_1080[@]}"
run_size 3840x2160 "${configs_2160[@]}"

# Medians per (size, label, mode); ratios against the same size's clear+present.
awk '
function value(line, key,    n, i, parts, kv) {
    n = split(line, parts, " ")
    for (i = 1; i <= n; ++i) { split(parts[i], kv, "="); if (kv[1] == key) return kv[2] }
    return ""
}
function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    key = value($0, "size") SUBSEP value($0, "label") SUBSEP value($0, "mode")
    if (!(key in cpu)) order[++count] = key
    cpu[key] = cpu[key] " " value($0, "cpu_ms_per_frame")
    fps[key] = fps[key] " " value($0, "presents_per_s")
    rss[key] = rss[key] " " value($0, "peak_rss_mb")
    screen[key] = value($0, "screen")
}
END {
    printf "%-10s %-20s %-9s %-11s %13s %9s %10s %11s\n", "size", "scene", "mode", "screen", "cpu ms/frame", "x clear", "presents/s", "peak MB"
    for (i = 1; i <= count; ++i) {
        split(order[i], k, SUBSEP)
        c = median(cpu[order[i]])
        if (k[3] == "clear") floor[k[1]] = c
        label = k[2]; gsub("_", " ", label)
        printf "%-10s %-20s %-9s %-11s %13.2f %9.2f %10.1f %11.1f\n", k[1], label, k[3], screen[order[i]], c, c / floor[k[1]],
               median(fps[order[i]]), median(rss[order[i]])
    }
}' "$raw"
