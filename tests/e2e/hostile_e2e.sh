#!/bin/bash
# Hostile environments: the program either refuses a screen no one can use
# (exit code 1, at once) or runs on whatever it gets (Escape -> 0), and in every
# case prints nothing at all.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import xauth mcookie timeout prlimit
require_helpers "$PROBE"

REFUSE_LIMIT_S=20      # a refusal that hangs is cut off here
REFUSE_WITHIN_MS=5000  # and must have come well before
LOST_WITHIN_MS=3000    # a program whose X server died ends this soon (a few frames, plus a slow sanitizer build)
FEW_PLANETS=1          # quick start-ups where the world is not what is tested
MANY_PLANETS=20        # the longest start-up, to be caught in the middle of

# Ends whatever a case left running and returns to a clean slate.
end_case() {
    cleanup
    WINDOW_ID=""
    PROGRAM_EXIT=""
    SCREEN_W=1920
    SCREEN_H=1080
    SCREEN_DEPTH=24
    XVFB_EXTRA_ARGS=()
    XVFB_COOKIE=""
    PROGRAM_ENV=()
    RUN_WRAPPER=()
    unset DISPLAY XAUTHORITY
}

set_screen() {
    SCREEN_W=${1%%x*}
    local rest=${1#*x}
    SCREEN_H=${rest%%x*}
    SCREEN_DEPTH=${rest#*x}
    CENTRE_X=$((SCREEN_W / 2))
    CENTRE_Y=$((SCREEN_H / 2))
}

# ---- Screens that must be refused: exit code 1, fast, silent -----------------
# name | the display the program is given | env(1) arguments | address space limit (MB)
# A 320 x 16384 screen needs a 256 MB haze, which a 300 MB limit cannot hold
# (no GLX there, so no GL driver needs room of its own).
REFUSED_CASES="
no-display          | none    | -u DISPLAY -u WAYLAND_DISPLAY |
dead-display        | dead    |                               |
refused-cookie      | cookie  | XAUTHORITY=/dev/null          |
dummy-driver        | live    | SDL_VIDEODRIVER=dummy         |
offscreen-driver    | live    | SDL_VIDEODRIVER=offscreen     |
wayland-no-runtime  | none    | -u DISPLAY -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY SDL_VIDEODRIVER=wayland |
no-memory-for-haze  | tall    |                               | 300
"

run_refused_case() {
    local name=$1 display=$2 environment=$3 memory_mb=$4
    if [ -n "$memory_mb" ] && [ ${#SANITIZER_ENV[@]} -gt 0 ]; then
        note "$name: not under the sanitizers, whose shadow memory needs the address space"
        return
    fi
    case "$display" in
        live) start_xvfb ;;
        cookie) XVFB_COOKIE="$WORK/server.auth"; start_xvfb ;;
        dead) start_xvfb; stop_xvfb ;;  # DISPLAY still names it
        tall) set_screen 320x16384x24; XVFB_EXTRA_ARGS=(-extension GLX); start_xvfb ;;
        none) ;;
    esac
    RUN_WRAPPER=()
    if [ -n "$memory_mb" ]; then RUN_WRAPPER=(prlimit --as=$((memory_mb * 1024 * 1024))); fi
    # shellcheck disable=SC2086  # the environment column is a list of words
    run_program_to_end "$REFUSE_LIMIT_S" $environment
    if [ "$PROGRAM_EXIT" = 1 ]; then pass "$name: exit code 1"; else fail "$name: exit code $PROGRAM_EXIT"; fi
    if [ "$ELAPSED_MS" -lt "$REFUSE_WITHIN_MS" ]; then pass "$name: ended after $ELAPSED_MS ms"; else fail "$name: took $ELAPSED_MS ms"; fi
    expect_silent "$name"
}

# ---- Screens the program runs on: start, draw, then the given ending ---------
# A compose table that is a pipe nobody writes would hold X's input method,
# and so the start, for ever: the program, which takes no composed text,
# must never open it.
COMPOSE_PIPE="$WORK/compose.pipe"
rm -f "$COMPOSE_PIPE"
mkfifo "$COMPOSE_PIPE"
# name | width x height x depth | Xvfb options | program settings | planets | ending
RUNNING_CASES="
no-glx              | 1920x1080x24 | -extension GLX |                              | $FEW_PLANETS  | escape
depth-16            | 1920x1080x16 |                |                              | $FEW_PLANETS  | escape
small-640x480       | 640x480x24   |                |                              | $FEW_PLANETS  | escape texts-shown
narrow-320x1080     | 320x1080x24  |                |                              | $FEW_PLANETS  | escape
flat-1920x200       | 1920x200x24  |                |                              | $FEW_PLANETS  | escape
large-3840x2160     | 3840x2160x24 |                |                              | $FEW_PLANETS  | escape
no-font-config      | 1920x1080x24 |                | FONTCONFIG_FILE=/nonexistent | $FEW_PLANETS  | escape texts-absent
compose-table-pipe  | 1920x1080x24 |                | XCOMPOSEFILE=$COMPOSE_PIPE   | $FEW_PLANETS  | escape
server-dies-in-loop | 1920x1080x24 |                |                              | $FEW_PLANETS  | server-dies
"

expect_exit() {
    local name=$1 expected=$2 within_ms=$3 what=$4
    local started
    started=$(date +%s%N)
    if wait_for_exit $((within_ms / 1000 + 1)); then
        local elapsed_ms=$((($(date +%s%N) - started) / 1000000))
        if [ "$PROGRAM_EXIT" = "$expected" ]; then pass "$name: $what: exit code $expected"; else fail "$name: $what: exit code $PROGRAM_EXIT"; fi
        if [ "$elapsed_ms" -le "$within_ms" ]; then pass "$name: ended $elapsed_ms ms after $what"; else fail "$name: ended $elapsed_ms ms after $what"; fi
    else
        fail "$name: still running after $what"
    fi
}

run_running_case() {
    local name=$1 screen=$2 xvfb_options=$3 settings=$4 planets=$5 ending=$6
    set_screen "$screen"
    read -r -a XVFB_EXTRA_ARGS <<<"$xvfb_options"
    read -r -a PROGRAM_ENV <<<"$settings"
    start_xvfb
    start_program "$planets"
    if ! wait_for_window || ! wait_for_frame_loop; then
        fail "$name: no frame loop on a ${screen} screen"
        expect_silent "$name"
        return
    fi
    pass "$name: draws its frames"
    # A frame settled for a second, not the first one the loop showed.
    case "$ending" in
        *texts-shown*)
            screenshot texts
            if "$PROBE" status-shown "$WORK/texts.png"; then pass "$name: status texts shown"; else fail "$name: no status texts"; fi ;;
        *texts-absent*)
            screenshot texts
            if "$PROBE" status-hidden "$WORK/texts.png"; then pass "$name: runs without texts"; else fail "$name: status texts drawn"; fi ;;
    esac
    case "$ending" in
        escape*)
            press_key Escape
            expect_exit "$name" 0 10000 "Escape" ;;
        server-dies)
            stop_xvfb
            expect_exit "$name" 1 "$LOST_WITHIN_MS" "the X server died" ;;
    esac
    expect_silent "$name"
}

# The X server dies while the world is still being generated.
run_dies_in_start_up_case() {
    local name=server-dies-in-start-up
    set_screen 1920x1080x24
    start_xvfb
    start_program "$MANY_PLANETS"
    wait_for_window || { fail "$name: no window"; return; }
    screenshot starting
    if "$PROBE" cross "$WORK/starting.png" "$CENTRE_X" "$CENTRE_Y" >/dev/null; then
        fail "$name: start-up was over before the server could be stopped"
    else
        pass "$name: the loading bar is up"
    fi
    stop_xvfb
    expect_exit "$name" 1 "$LOST_WITHIN_MS" "the X server died"
    expect_silent "$name"
}

while IFS='|' read -r name display environment memory_mb; do
    name=$(echo "$name" | xargs)
    [ -n "$name" ] || continue
    note "-- $name"
    run_refused_case "$name" "$(echo "$display" | xargs)" "$environment" "$(echo "$memory_mb" | xargs)"
    end_case
done <<<"$REFUSED_CASES"

while IFS='|' read -r name screen xvfb_options settings planets ending; do
    name=$(echo "$name" | xargs)
    [ -n "$name" ] || continue
    note "-- $name"
    run_running_case "$name" "$(echo "$screen" | xargs)" "$xvfb_options" "$settings" "$(echo "$planets" | xargs)" \
        "$(echo "$ending" | xargs)"
    end_case
done <<<"$RUNNING_CASES"

note "-- server-dies-in-start-up"
run_dies_in_start_up_case
end_case

finish
