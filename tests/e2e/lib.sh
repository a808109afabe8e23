# Shared by the *_e2e.sh scripts: a private Xvfb, the program under it, screenshots.
# A script sources this with "$@" = TIVORRA_BINARY WORK_DIR; the helper binaries
# come from the environment (TIVORRA_E2E_PROBE, TIVORRA_SEND_CLOSE), set by ctest.
set -u

TIVORRA=${1:?usage: $0 TIVORRA_BINARY WORK_DIR}
WORK=${2:?usage: $0 TIVORRA_BINARY WORK_DIR}
PROBE=${TIVORRA_E2E_PROBE:-}
SEND_CLOSE=${TIVORRA_SEND_CLOSE:-}

SCREEN_W=1920
SCREEN_H=1080
SCREEN_DEPTH=24
XVFB_COOKIE=""   # a file: the server then admits only clients holding its cookie
PROGRAM_ENV=()   # NAME=VALUE settings for the program, e.g. (FONTCONFIG_FILE=/nonexistent)
RUN_WRAPPER=()   # a command run_program_to_end starts the program through, e.g. (prlimit --as=...)
CENTRE_X=$((SCREEN_W / 2))
CENTRE_Y=$((SCREEN_H / 2))
SKIP_CODE=77  # ctest reports the test as skipped
XVFB_EXTRA_ARGS=()  # a script may add Xvfb options (e.g. -dpi, -extension GLX) before start_xvfb

XVFB_PID=""
PROGRAM_PID=""
PROGRAM_EXIT=""
WINDOW_ID=""
FAILURES=0
OUTPUT_UNCHECKED=0
STOP_GRACE_TENTHS=50  # a process asked to stop gets 5 s before it is killed

# A sanitizer build reports into the same stderr that must stay empty.
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer_env.sh" "$TIVORRA"

mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.ppm "$WORK"/*.log

note() { echo "[$(basename "$0" .sh)] $*"; }
pass() { note "ok: $*"; }
fail() {
    note "FAILED: $*"
    FAILURES=$((FAILURES + 1))
}

# Asks a child of this script to stop, kills it when it will not, and reaps it.
stop_process() {
    local pid=$1 tries
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        for tries in $(seq 1 "$STOP_GRACE_TENTHS"); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
}

stop_xvfb() {
    stop_process "$XVFB_PID"
    XVFB_PID=""
}

cleanup() {
    stop_process "$PROGRAM_PID"
    PROGRAM_PID=""
    stop_xvfb
}
trap cleanup EXIT

# Missing tools skip the test, unless the caller insists that it runs.
require_tools() {
    local missing=""
    for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"; done
    [ -x "$TIVORRA" ] || missing="$missing $TIVORRA"
    if [ -n "$missing" ]; then
        note "missing:$missing"
        if [ "${TIVORRA_E2E_REQUIRED:-0}" = 1 ]; then exit 1; fi
        exit "$SKIP_CODE"
    fi
}

require_helpers() {
    for helper in "$@"; do
        if [ -z "$helper" ] || [ ! -x "$helper" ]; then
            note "helper binary missing: '$helper' (run through ctest)"
            exit 1
        fi
    done
}

# The pid in display :$1's lock file, which the server holding the display writes.
x_lock_owner() {
    tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null
}

# Waits up to $3 tenths of a second until the X server $2 (a pid) answers on
# display :$1, and exports DISPLAY; fails when it ends first or never answers,
# or when another server holds the display: one that lost the race for it is
# still on its way out when the winner answers.
wait_for_x_server() {
    local display=$1 pid=$2 tenths=$3 tries
    for tries in $(seq 1 "$tenths"); do
        kill -0 "$pid" 2>/dev/null || return 1
        if DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1; then
            if [ "$(x_lock_owner "$display")" != "$pid" ]; then
                note "display :$display is held by process $(x_lock_owner "$display"), not by $pid"
                return 1
            fi
            export DISPLAY=":$display"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The displays from 90 up that a new server may take: first those no server
# has used, then stale ones, whose lock names no running process. A server
# killed outright leaves its lock file and socket behind, they pile up in a
# /tmp that outlives the runs, and a server started there clears them itself.
free_displays() {
    local display owner stale=()
    for display in $(seq 90 160); do
        if [ ! -e "/tmp/.X11-unix/X$display" ] && [ ! -e "/tmp/.X$display-lock" ]; then
            echo "$display"
            continue
        fi
        owner=$(x_lock_owner "$display")
        [ -n "$owner" ] && [ -d "/proc/$owner" ] || stale+=("$display")
    done
    echo "${stale[@]}"
}

# Starts Xvfb on the first free display and waits until it answers.
start_xvfb() {
    local display
    local options=("${XVFB_EXTRA_ARGS[@]}")
    for display in $(free_displays); do
        if [ -n "$XVFB_COOKIE" ]; then
            rm -f "$XVFB_COOKIE"
            xauth -q -f "$XVFB_COOKIE" add ":$display" . "$(mcookie)"
            export XAUTHORITY="$XVFB_COOKIE"  # for the helpers; the program may be given another
            options+=(-auth "$XVFB_COOKIE")
        fi
        Xvfb ":$display" -screen 0 "${SCREEN_W}x${SCREEN_H}x${SCREEN_DEPTH}" -nolisten tcp -noreset "${options[@]}" \
            >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        if wait_for_x_server "$display" "$XVFB_PID" 50; then
            note "Xvfb answers on $DISPLAY"
            return 0
        fi
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
    done
    note "no Xvfb could be started"
    exit 1
}

# Runs the program in the background with the given arguments (and PROGRAM_ENV).
start_program() {
    unset SDL_VIDEODRIVER
    env "${SANITIZER_ENV[@]}" "${PROGRAM_ENV[@]}" "$TIVORRA" "$@" >"$WORK/program.out.log" 2>"$WORK/program.err.log" &
    PROGRAM_PID=$!
    OUTPUT_UNCHECKED=1
    note "started tivorra $* ${PROGRAM_ENV[*]} (pid $PROGRAM_PID)"
}

# Runs the program in the foreground (through RUN_WRAPPER), at most $1 seconds,
# with the remaining arguments as env(1) arguments; sets PROGRAM_EXIT and ELAPSED_MS.
run_program_to_end() {
    local limit=$1
    shift
    local started
    started=$(date +%s%N)
    env -u SDL_VIDEODRIVER "$@" env "${SANITIZER_ENV[@]}" timeout -k 5 "$limit" "${RUN_WRAPPER[@]}" "$TIVORRA" \
        >"$WORK/program.out.log" 2>"$WORK/program.err.log"
    PROGRAM_EXIT=$?
    ELAPSED_MS=$((($(date +%s%N) - started) / 1000000))
    OUTPUT_UNCHECKED=1
}

# The program printed nothing, on stdout or stderr.
expect_silent() {
    OUTPUT_UNCHECKED=0
    if [ ! -s "$WORK/program.out.log" ] && [ ! -s "$WORK/program.err.log" ]; then
        pass "$1: printed nothing"
    else
        fail "$1: printed: $(head -c 600 "$WORK/program.out.log" "$WORK/program.err.log")"
    fi
}

# Waits until the window titled "tivorra!" exists; sets WINDOW_ID.
wait_for_window() {
    local tries
    for tries in $(seq 1 300); do
        WINDOW_ID=$(xdotool search --name '^tivorra!$' 2>/dev/null | head -n 1)
        if [ -n "$WINDOW_ID" ]; then
            note "window $WINDOW_ID is there"
            return 0
        fi
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            note "the program ended before its window appeared"
            return 1
        fi
        sleep 0.1
    done
    note "no window titled tivorra! within 30 s"
    return 1
}

screenshot() {
    import -window root "$WORK/$1.png" 2>>"$WORK/import.log"
}

# What a program that seems stuck is doing, for the log: its window as the
# server sees it, each thread's state and kernel wait, and (where gdb is
# installed) each thread's innermost frames.
report_program_state() {
    local task
    [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null || return 0
    if [ -n "$WINDOW_ID" ]; then
        note "window $WINDOW_ID: $(xwininfo -id "$WINDOW_ID" 2>&1 | grep -E 'Absolute upper-left|Width|Height|Map State|Depth' | tr -s ' \n' ' ')"
    fi
    for task in /proc/"$PROGRAM_PID"/task/*; do
        note "thread ${task##*/}: $(awk '{print $3}' "$task/stat" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)"
    done
    if command -v gdb >/dev/null; then
        # One line a thread: its frames' functions, innermost first.
        timeout 60 gdb -p "$PROGRAM_PID" -batch -nx -ex 'thread apply all bt 12' 2>/dev/null |
            sed 's/(anonymous namespace):://g' | awk '
            /^Thread / { if (line != "") print line; line = "  " $2 ":"; next }
            /^#/ { name = ($3 == "in") ? $4 : $2; line = line " " name }
            END { if (line != "") print line }' | while read -r line; do note "$line"; done
    fi
}

# The frame loop runs once the cursor cross stands at the screen centre,
# where start-up leaves the mouse.
wait_for_frame_loop() {
    local tries
    for tries in $(seq 1 120); do
        screenshot waiting
        if "$PROBE" cross "$WORK/waiting.png" "$CENTRE_X" "$CENTRE_Y" >/dev/null; then
            note "the frame loop is running"
            sleep 1  # a few more frames, so the window has focus and input
            return 0
        fi
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            note "the program ended during start-up"
            return 1
        fi
        sleep 0.5
    done
    note "the cursor never appeared at the centre"
    report_program_state
    return 1
}

# Waits up to $1 seconds for the program to end; sets PROGRAM_EXIT.
wait_for_exit() {
    local tenths=$(($1 * 10))
    local tries
    for tries in $(seq 1 "$tenths"); do
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            wait "$PROGRAM_PID"
            PROGRAM_EXIT=$?
            PROGRAM_PID=""
            return 0
        fi
        sleep 0.1
    done
    return 1
}

press_key() {
    xdotool keydown "$1"
    sleep 0.2
    xdotool keyup "$1"
}

# Escape ends the running program with exit code 0 within 10 s.
expect_escape_ends_with_0() {
    press_key Escape
    if wait_for_exit 10; then
        if [ "$PROGRAM_EXIT" = 0 ]; then pass "Escape ended the program with 0"; else fail "Escape: exit code $PROGRAM_EXIT"; fi
    else
        report_program_state
        fail "still running 10 s after Escape"
    fi
}

click_left() {
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}

# Starts Xvfb and the program, and waits until frames are being drawn.
start_running_program() {
    start_xvfb
    start_program "$@"
    wait_for_window || exit 1
    wait_for_frame_loop || exit 1
}

finish() {
    if [ "$OUTPUT_UNCHECKED" = 1 ]; then expect_silent "the program"; fi
    if [ "$FAILURES" -gt 0 ]; then
        note "$FAILURES check(s) failed; screenshots and logs in $WORK"
        exit 1
    fi
    note "all checks passed"
    exit 0
}
