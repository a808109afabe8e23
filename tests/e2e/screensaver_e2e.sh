#!/bin/bash
# In a screensaver daemon's window: with XSCREENSAVER_WINDOW naming a window
# (made here by the host_window helper, in the daemon's place) the program draws
# the system into it at its size, with no texts and no cursor, leaves keyboard,
# mouse and the window itself alone, and ends silently with 0 on SIGTERM, SIGINT
# and SIGHUP within 100 ms and when the window is destroyed (also when the
# window it draws into went first); 1 when the display dies. A variable that
# names no window in the daemon's form changes nothing, and a normal start in
# the same run has its own window, cursor and texts.
source "$(dirname "$0")/lib.sh"
HOST_WINDOW=${TIVORRA_HOST_WINDOW:-}
require_tools Xvfb xdotool import xprop xwininfo
require_helpers "$PROBE" "$HOST_WINDOW"

PLANETS=8
STOP_WITHIN_MS=100     # the daemon's SIGTERM: within a frame or so, measured from outside
# A sanitizer build scans the whole heap for leaks on its way out (200-300 ms
# measured), after the frame loop has already stopped.
[ ${#SANITIZER_ENV[@]} -gt 0 ] && STOP_WITHIN_MS=1000
GONE_WITHIN_MS=2000    # the window destroyed: noticed at the next frame
LOST_WITHIN_MS=3000    # the X server died
HOST_PID=""
HOST_ID=""

cleanup_host() {
    stop_process "$HOST_PID"
    HOST_PID=""
}
trap 'cleanup; cleanup_host' EXIT

start_host() {
    cleanup_host
    "$HOST_WINDOW" "$1" "$2" >"$WORK/host.log" 2>&1 &
    HOST_PID=$!
    local tries
    for tries in $(seq 1 50); do
        HOST_ID=$(head -n 1 "$WORK/host.log" 2>/dev/null)
        [ -n "$HOST_ID" ] && return 0
        sleep 0.1
    done
    note "the host window never appeared"
    exit 1
}

# Waits up to 5 s until the host helper has printed the line $1.
wait_for_host_line() {
    local tries
    for tries in $(seq 1 50); do
        grep -qxF "$1" "$WORK/host.log" && return 0
        sleep 0.1
    done
    note "the host never printed '$1'"
}

# What the host's owner sees of its window: properties, event masks, geometry.
host_state() {
    xprop -id "$HOST_ID"
    xwininfo -events -id "$HOST_ID" | grep -v '^xwininfo'
    xwininfo -id "$HOST_ID" | grep -E 'Width|Height|Absolute|Map State|Depth'
}

# Waits until the host window shows a sun of at least RADIUS pixels at its centre.
wait_for_hosted_sun() {
    local name=$1 radius=$2 tries
    for tries in $(seq 1 120); do
        import -window "$HOST_ID" "$WORK/$name.png" 2>>"$WORK/import.log"
        if "$PROBE" sun "$WORK/$name.png" "$radius" >/dev/null; then return 0; fi
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            note "$name: the program ended during start-up"
            return 1
        fi
        sleep 0.25
    done
    note "$name: no sun in the host window within 30 s"
    return 1
}

# Sends signal $1 and waits (polling every 5 ms) up to $2 ms for the end; sets
# PROGRAM_EXIT and STOP_MS, or returns 1 when the program outlived that.
stop_and_time() {
    local signal=$1 limit_ms=$2 started now
    started=$(date +%s%N)
    [ "$signal" = none ] || kill -s "$signal" "$PROGRAM_PID"
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        now=$(date +%s%N)
        [ $(((now - started) / 1000000)) -gt $((limit_ms * 20)) ] && break
        sleep 0.005
    done
    STOP_MS=$((($(date +%s%N) - started) / 1000000))
    if kill -0 "$PROGRAM_PID" 2>/dev/null; then return 1; fi
    wait "$PROGRAM_PID"
    PROGRAM_EXIT=$?
    PROGRAM_PID=""
    return 0
}

# name | window size | how it ends
# ("children": the window drawn into is destroyed, then the host's; 120 rows
# are one strip of a shared-memory present, so each present is answered once;
# wide, so that the sun and its white sparkles stay out of the status corner.)
HOSTED_CASES="
full-1920x1080-term | 1920x1080 | TERM
preview-320x240-term | 320x240  | TERM
preview-320x240-int  | 320x240  | INT
preview-320x240-hup  | 320x240  | HUP
preview-destroyed    | 320x240  | destroy
full-destroyed       | 1920x1080 | destroy
full-drawn-into-nothing | 1920x1080 | children
strip-drawn-into-nothing | 1280x120 | children
"

run_hosted_case() {
    local name=$1 size=$2 ending=$3
    local width=${size%x*} height=${size#*x}
    # A sun sample inside the smallest sun at the window's starting scale.
    local radius=60
    [ "$height" -lt 1080 ] && radius=$((height * 18 / 240))
    start_host "$width" "$height"
    host_state >"$WORK/$name.host-before.log"
    PROGRAM_ENV=(XSCREENSAVER_WINDOW="$HOST_ID")
    start_program "$PLANETS"
    if ! wait_for_hosted_sun "$name" "$radius"; then
        fail "$name: nothing drawn in window $HOST_ID"
        stop_process "$PROGRAM_PID"
        PROGRAM_PID=""
        expect_silent "$name"
        return
    fi
    sleep 1
    import -window "$HOST_ID" "$WORK/$name.png" 2>>"$WORK/import.log"
    if "$PROBE" sun "$WORK/$name.png" "$radius"; then pass "$name: the sun at the window's centre"; else fail "$name: no sun"; fi
    if "$PROBE" stars "$WORK/$name.png" $((width / 200 + 3)); then pass "$name: stars"; else fail "$name: no stars"; fi
    if "$PROBE" status-hidden "$WORK/$name.png"; then pass "$name: no status texts"; else fail "$name: status texts drawn"; fi
    if [ "$width" -ge 640 ] && [ "$height" -ge 480 ]; then
        # (In a preview or a strip the panel's place is half the window, with sun and
        # planets in it, and the planets orbit inside the sun's clearance.)
        if "$PROBE" panel-hidden "$WORK/$name.png"; then pass "$name: no info panel"; else fail "$name: an info panel"; fi
        sleep 1
        import -window "$HOST_ID" "$WORK/$name.later.png" 2>>"$WORK/import.log"
        if "$PROBE" moving "$WORK/$name.png" "$WORK/$name.later.png"; then pass "$name: planets move"; else fail "$name: no planets moving"; fi
    fi
    if [ -n "$(xdotool search --name '^tivorra!$' 2>/dev/null)" ]; then fail "$name: a window of its own as well"; fi

    if [ "$ending" = children ]; then
        # Its window destroyed under it (as when the daemon's goes): what it
        # then sends is never answered, and must not hold up its frames, so
        # the host's end is still seen within a frame or so.
        kill -USR2 "$HOST_PID"
        wait_for_host_line "children destroyed"
        sleep 0.5
        kill -USR1 "$HOST_PID"
        if stop_and_time none "$STOP_WITHIN_MS" && [ "$STOP_MS" -le "$STOP_WITHIN_MS" ]; then
            if [ "$PROGRAM_EXIT" = 0 ]; then pass "$name: drawn into nothing, then the host gone: exit 0 after $STOP_MS ms"; else fail "$name: exit code $PROGRAM_EXIT"; fi
        else
            fail "$name: drawn into nothing: not ended within $STOP_WITHIN_MS ms of the host's end (after $STOP_MS ms: ${PROGRAM_EXIT:-running})"
        fi
    elif [ "$ending" = destroy ]; then
        kill -USR1 "$HOST_PID"
        if stop_and_time none "$GONE_WITHIN_MS" && [ "$STOP_MS" -le "$GONE_WITHIN_MS" ]; then
            if [ "$PROGRAM_EXIT" = 0 ]; then pass "$name: window destroyed: exit 0 after $STOP_MS ms"; else fail "$name: window destroyed: exit code $PROGRAM_EXIT"; fi
        else
            fail "$name: still running $STOP_MS ms after its window was destroyed"
        fi
    else
        if stop_and_time "$ending" "$STOP_WITHIN_MS" && [ "$STOP_MS" -le "$STOP_WITHIN_MS" ]; then
            if [ "$PROGRAM_EXIT" = 0 ]; then pass "$name: SIG$ending: exit 0 after $STOP_MS ms"; else fail "$name: SIG$ending: exit code $PROGRAM_EXIT"; fi
        else
            fail "$name: SIG$ending: not ended within $STOP_WITHIN_MS ms (after $STOP_MS ms: ${PROGRAM_EXIT:-running})"
        fi
        sleep 0.2
        host_state >"$WORK/$name.host-after.log"
        if diff "$WORK/$name.host-before.log" "$WORK/$name.host-after.log" >"$WORK/$name.host-diff.log"; then
            pass "$name: the host window's properties, event masks and geometry are as they were"
        else
            fail "$name: the host window changed: $(head -c 400 "$WORK/$name.host-diff.log")"
        fi
    fi
    stop_process "$PROGRAM_PID"
    PROGRAM_PID=""
    expect_silent "$name"
    PROGRAM_ENV=()
}

start_xvfb
while IFS='|' read -r name size ending; do
    name=$(echo "$name" | xargs)
    [ -n "$name" ] || continue
    run_hosted_case "$name" "$(echo "$size" | xargs)" "$(echo "$ending" | xargs)"
done <<<"$HOSTED_CASES"

# ---- Stopped while it starts up: still 0 -------------------------------------
# The daemon may stop its program at any moment, the loading bar included.
start_host 1920 1080
PROGRAM_ENV=(XSCREENSAVER_WINDOW="$HOST_ID")
start_program 20
sleep 0.3
if stop_and_time TERM 5000; then
    if [ "$PROGRAM_EXIT" = 0 ]; then pass "start-up: SIGTERM: exit 0 after $STOP_MS ms"; else fail "start-up: SIGTERM: exit code $PROGRAM_EXIT"; fi
else
    fail "start-up: still running $STOP_MS ms after SIGTERM"
fi
expect_silent "start-up"

# ---- Keyboard and mouse stay the daemon's ------------------------------------
start_host 1920 1080
PROGRAM_ENV=(XSCREENSAVER_WINDOW="$HOST_ID")
start_program "$PLANETS"
if wait_for_hosted_sun input 60; then
    xdotool mousemove 300 200
    sleep 0.3
    xdotool mousemove 700 500
    sleep 0.3
    location=$(xdotool getmouselocation 2>/dev/null)
    case "$location" in
        "x:700 y:500 "*) pass "input: the pointer goes where it is moved (not confined): $location" ;;
        *) fail "input: the pointer is not where it was moved: $location" ;;
    esac
    press_key a
    click_left
    sleep 0.3
    if grep -q 'key press' "$WORK/host.log" && grep -q 'button press' "$WORK/host.log"; then
        pass "input: keys and buttons over the window reach the host"
    else
        fail "input: the host got no keys or buttons: $(tr '\n' ' ' <"$WORK/host.log")"
    fi
    import -window "$HOST_ID" "$WORK/input.png" 2>>"$WORK/import.log"
    if "$PROBE" cross "$WORK/input.png" 700 500 >/dev/null; then fail "input: a cursor cross is drawn"; else pass "input: no cursor cross"; fi
    if "$PROBE" status-hidden "$WORK/input.png" && "$PROBE" panel-hidden "$WORK/input.png"; then
        pass "input: the click selected nothing (no texts)"
    else
        fail "input: texts after the click"
    fi
    if stop_and_time TERM 2000 && [ "$PROGRAM_EXIT" = 0 ]; then pass "input: SIGTERM: exit 0"; else fail "input: SIGTERM: ${PROGRAM_EXIT:-running}"; fi
else
    fail "input: nothing drawn"
fi
stop_process "$PROGRAM_PID"
PROGRAM_PID=""
expect_silent "input"

# ---- The display dies: exit 1 ------------------------------------------------
start_host 320 240
PROGRAM_ENV=(XSCREENSAVER_WINDOW="$HOST_ID")
start_program "$PLANETS"
if wait_for_hosted_sun server-dies 18; then
    # The server goes with the window still there (ending the host first would
    # destroy the window, a normal end).
    kill -9 "$XVFB_PID"
    stop_xvfb
    # Nothing else clears the lock file and socket of a server killed outright.
    rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"
    if stop_and_time none "$LOST_WITHIN_MS" && [ "$STOP_MS" -le "$LOST_WITHIN_MS" ]; then
        if [ "$PROGRAM_EXIT" = 1 ]; then pass "server-dies: exit 1 after $STOP_MS ms"; else fail "server-dies: exit code $PROGRAM_EXIT"; fi
    else
        fail "server-dies: still running $STOP_MS ms after the X server died"
    fi
else
    fail "server-dies: nothing drawn"
fi
stop_process "$PROGRAM_PID"
PROGRAM_PID=""
expect_silent "server-dies"
cleanup_host
PROGRAM_ENV=()
start_xvfb

# ---- A window id that no window has: exit 1 at once -------------------------
run_program_to_end 20 XSCREENSAVER_WINDOW=0x1fffff00
if [ "$PROGRAM_EXIT" = 1 ]; then pass "no-such-window: exit 1 after $ELAPSED_MS ms"; else fail "no-such-window: exit code $PROGRAM_EXIT"; fi
expect_silent "no-such-window"

# ---- Variables that name no window, and none at all: the normal start -------
for value in none "" garbage 0x 0 " 0x400001" 99999999999; do
    if [ "$value" = none ]; then PROGRAM_ENV=(); else PROGRAM_ENV=(XSCREENSAVER_WINDOW="$value"); fi
    start_program "$PLANETS"
    if wait_for_window && wait_for_frame_loop; then
        pass "variable '$value': its own window $WINDOW_ID, cursor at the centre"
        screenshot "normal-$value"
        if "$PROBE" status-shown "$WORK/normal-$value.png"; then pass "variable '$value': status texts"; else fail "variable '$value': no status texts"; fi
        expect_escape_ends_with_0
    else
        fail "variable '$value': no normal start"
    fi
    stop_process "$PROGRAM_PID"
    PROGRAM_PID=""
    expect_silent "variable '$value'"
done
PROGRAM_ENV=()

finish
