#!/bin/bash
# The program on the desktops people run: window managers with a panel, a
# tiling one, two monitors with the primary on the right, a monitor of the
# user's own, mode changes, other depths, a window covered, then destroyed by
# another client, minimised and restored. After every step a case checks the
# picture (the window covers the primary monitor; its bottom rows show, not a
# panel; planets still move, so nothing froze) and that no core spins; at its
# end the exit code and that nothing was printed.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb Xorg xdotool import convert xwininfo xprop xrandr openbox fluxbox tint2 i3 i3-msg
POKE=${TIVORRA_WINDOW_POKE:-}
require_helpers "$PROBE" "$POKE"

PLANETS=8             # enough planets that some always move away from the sun
SPIN_PERCENT=60       # a process this busy over CPU_WINDOW_S seconds spins
# A sanitizer build draws a frame at several times the cost: 56-72 % of a core
# on one machine, 92-99 % on a slower one, the same for a build known not to
# spin. There its share is shown, not judged; the release build's run of this
# table judges the same loop.
# Unseen, at most 3/4 of what drawing cost in the same run: the frames still
# count and the sun still shimmers, so that share grows as composing gets
# cheaper; a window composed while unseen costs what drawing does.
IDLE_SHARE_NUM=3
IDLE_SHARE_DEN=4
                      # (the frames still count: about a third of it is left)
CPU_WINDOW_S=3
MINIMISED_S=5
SETTLE_S=1.5          # after a step, for the window manager and a few frames
EXIT_WITHIN_S=10
LOST_WITHIN_S=3       # a destroyed window ends the program this soon
BOTTOM_ROWS=8         # the strip a bottom panel would cover
PANEL_HEIGHT=30
STATUS_ROWS=70        # the status lines, left out where frames are compared
CHANGED_PIXELS=500    # a picture that changes at least this much in a second is alive
CLK_TCK=$(getconf CLK_TCK)

PRIMARY_X=0
PRIMARY_Y=0
PRIMARY_W=0
PRIMARY_H=0
DRAWING_PERCENT=0     # CPU of the last drawing step, what an unseen window is judged against
XORG_PID=""
HELPER_PIDS=()

# ---- X servers ----------------------------------------------------------------

# The dummy video driver with 16 virtual outputs; xrandr switches them on.
write_xorg_config() {
    cat >"$WORK/xorg.conf" <<'EOF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3840 2160
    EndSubSection
EndSection
EOF
}

# Xorg as a user-level server, like Xvfb: a config of our own, a log in WORK.
start_xorg() {
    local display
    write_xorg_config
    for display in $(free_displays); do
        Xorg ":$display" -config "$WORK/xorg.conf" -noreset -nolisten tcp -logfile "$WORK/xorg.log" \
            >"$WORK/xorg.out.log" 2>&1 &
        XORG_PID=$!
        if wait_for_x_server "$display" "$XORG_PID" 100; then
            note "Xorg (dummy driver) answers on $DISPLAY"
            return 0
        fi
        stop_process "$XORG_PID"
        XORG_PID=""
    done
    note "no Xorg could be started"
    exit 1
}

# "two": 1920 x 1080 outputs side by side, the primary on the right;
# "one": a single output in a middle mode, to change from.
arrange_outputs() {
    case "$1" in
        two)
            xrandr --addmode DUMMY1 1920x1080
            xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --output DUMMY1 --mode 1920x1080 --pos 1920x0 --primary ;;
        one)
            xrandr --output DUMMY0 --mode 1600x900 --pos 0x0 --primary ;;
        defined)  # a monitor of the user's own (RandR 1.5), primary, on the right half of the right output
            arrange_outputs two
            xrandr --setmonitor '*mine' 960/254x1080/286+2880+0 none ;;
    esac
}

# Sets PRIMARY_* from the primary monitor (the first one when none is primary).
read_primary_monitor() {
    local line geometry
    line=$(xrandr --listmonitors | grep -E '^ *[0-9]+: \+?\*' | head -n 1)
    [ -n "$line" ] || line=$(xrandr --listmonitors | sed -n '2p')
    geometry=$(echo "$line" | awk '{print $3}')  # W/mmxH/mm+X+Y
    PRIMARY_W=$(echo "$geometry" | sed 's|/.*||')
    PRIMARY_H=$(echo "$geometry" | sed 's|^[^x]*x||; s|/.*||')
    PRIMARY_X=$(echo "$geometry" | awk -F+ '{print $2}')
    PRIMARY_Y=$(echo "$geometry" | awk -F+ '{print $3}')
    note "primary monitor ${PRIMARY_W}x${PRIMARY_H}+${PRIMARY_X}+${PRIMARY_Y}"
}

# ---- Window managers and the panel -------------------------------------------

start_helper() {
    "$@" >>"$WORK/desktop.log" 2>&1 &
    HELPER_PIDS+=($!)
}

wait_for_window_manager() {
    local tries
    for tries in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    note "no window manager came up"
    exit 1
}

# A bright red panel along the bottom, so a screenshot tells it from the program.
start_panel() {
    cat >"$WORK/tint2rc" <<EOF
rounded = 0
border_width = 0
background_color = #ff0000 100
border_color = #ff0000 100
panel_items = T
panel_position = bottom center horizontal
panel_size = 100% $PANEL_HEIGHT
panel_background_id = 1
panel_layer = top
strut_policy = follow_size
taskbar_background_id = 1
task_background_id = 1
task_active_background_id = 1
task_text = 0
task_icon = 0
EOF
    start_helper tint2 -c "$WORK/tint2rc"
    local tries
    for tries in $(seq 1 100); do
        screenshot panel
        if [ "$(red_share panel)" -ge 90 ]; then
            pass "tint2's panel stands along the bottom"
            return 0
        fi
        sleep 0.1
    done
    fail "tint2's panel never showed"
}

start_i3() {
    cat >"$WORK/i3.conf" <<'EOF'
# i3 config file (v4)
font pango:monospace 8
EOF
    start_helper i3 -c "$WORK/i3.conf"
}

# fluxbox without its own toolbar, so tint2 is the panel; its settings in WORK.
start_fluxbox() {
    mkdir -p "$WORK/fluxbox-home/.fluxbox"
    cat >"$WORK/fluxbox-home/.fluxbox/init" <<'EOF'
session.screen0.toolbar.visible: false
session.screen0.slit.autoHide: true
EOF
    start_helper env HOME="$WORK/fluxbox-home" fluxbox -rc "$WORK/fluxbox-home/.fluxbox/init"
}

start_desktop() {
    case "$1" in
        fluxbox+tint2) start_fluxbox; wait_for_window_manager; start_panel ;;
        openbox) start_helper openbox; wait_for_window_manager ;;
        openbox+tint2) start_helper openbox; wait_for_window_manager; start_panel ;;
        i3) start_i3; wait_for_window_manager ;;
        none) ;;
    esac
}

# ---- Measuring ---------------------------------------------------------------

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Percent of one core the program used over the next $1 seconds.
cpu_percent() {
    local before after
    before=$(cpu_ticks "$PROGRAM_PID")
    sleep "$1"
    after=$(cpu_ticks "$PROGRAM_PID")
    echo $(((after - before) * 100 / (CLK_TCK * $1)))
}

# Percent of the primary monitor's bottom rows that are the panel's red.
red_share() {
    convert "$WORK/$1.png" -crop "${PRIMARY_W}x${BOTTOM_ROWS}+${PRIMARY_X}+$((PRIMARY_Y + PRIMARY_H - BOTTOM_ROWS))" +repage \
        -fx '(r > 0.8 && g < 0.25 && b < 0.25) ? 1 : 0' -format '%[fx:int(mean * 100 + 0.5)]' info:
}

# A screenshot of the primary monitor alone, named $1.
shoot_primary() {
    screenshot "$1-root"
    convert "$WORK/$1-root.png" -crop "${PRIMARY_W}x${PRIMARY_H}+${PRIMARY_X}+${PRIMARY_Y}" +repage "$WORK/$1.png"
}

window_geometry() {
    xwininfo -id "$WINDOW_ID" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w "x" h "+" x "+" y}'
}

expect_covers_primary() {
    local geometry
    geometry=$(window_geometry)
    if [ "$geometry" = "${PRIMARY_W}x${PRIMARY_H}+${PRIMARY_X}+${PRIMARY_Y}" ]; then
        pass "$1: the window covers the primary monitor ($geometry)"
    else
        fail "$1: the window is $geometry, the primary monitor ${PRIMARY_W}x${PRIMARY_H}+${PRIMARY_X}+${PRIMARY_Y}"
    fi
}

expect_bottom_rows_shown() {
    screenshot bottom
    local share
    share=$(red_share bottom)
    if [ "$share" -lt 50 ]; then pass "$1: its bottom rows show ($share% panel red)"; else fail "$1: a panel covers its bottom rows ($share% red)"; fi
}

expect_moving() {
    local file
    file=$(echo "$1" | tr '/:,' '---')
    shoot_primary "$file-a"
    sleep 1
    shoot_primary "$file-b"
    if "$PROBE" moving "$WORK/$file-a.png" "$WORK/$file-b.png" >"$WORK/$file-moving.log"; then
        pass "$1: planets move ($(cat "$WORK/$file-moving.log"))"
        return
    fi
    # A world of grey planets moves too; below the status lines (whose frame
    # count changes) a frozen picture differs in no pixel.
    local changed
    changed=$(compare -metric AE -fuzz 5% "$WORK/$file-a.png[${PRIMARY_W}x$((PRIMARY_H - STATUS_ROWS))+0+$STATUS_ROWS]" \
        "$WORK/$file-b.png[${PRIMARY_W}x$((PRIMARY_H - STATUS_ROWS))+0+$STATUS_ROWS]" null: 2>&1)
    if [ "${changed%%.*}" -ge "$CHANGED_PIXELS" ] 2>/dev/null; then
        pass "$1: the picture changes ($changed pixels; $(cat "$WORK/$file-moving.log"))"
    else
        fail "$1: the picture stands still ($changed pixels changed; $(cat "$WORK/$file-moving.log"))"
    fi
}

expect_no_spin() {
    local percent
    percent=$(cpu_percent "$CPU_WINDOW_S")
    DRAWING_PERCENT=$percent
    if [ ${#SANITIZER_ENV[@]} -gt 0 ]; then
        note "$1: $percent% of a core (sanitizer build: not judged)"
    elif [ "$percent" -lt "$SPIN_PERCENT" ]; then
        pass "$1: $percent% of a core"
    else
        fail "$1: spins, $percent% of a core"
    fi
}

# Near idle over MINIMISED_S seconds while the window cannot be seen ($2: how).
expect_idle() {
    local percent
    percent=$(cpu_percent "$MINIMISED_S")
    if [ $((percent * IDLE_SHARE_DEN)) -le $((DRAWING_PERCENT * IDLE_SHARE_NUM)) ]; then
        pass "$1: $percent% of a core while $2, $DRAWING_PERCENT% while drawing"
    else
        fail "$1: $percent% of a core while $2, not much below the $DRAWING_PERCENT% while drawing"
    fi
}

# The checks after each step that leaves the program drawing.
expect_drawing() {
    sleep "$SETTLE_S"
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
        fail "$1: the program ended"
        return 1
    fi
    expect_moving "$1"
    expect_no_spin "$1"
}

# ---- Steps -------------------------------------------------------------------

run_step() {
    local case_name=$1 step=$2
    local name="$case_name/$step"
    case "$step" in
        look)
            sleep "$SETTLE_S"
            expect_covers_primary "$name"
            expect_bottom_rows_shown "$name"
            expect_drawing "$name" ;;
        unfullscreen)
            "$POKE" unfullscreen "$WINDOW_ID"
            expect_drawing "$name" ;;
        resize:*)
            local size=${step#resize:}
            xdotool windowsize "$WINDOW_ID" "${size%x*}" "${size#*x}"
            sleep "$SETTLE_S"
            local geometry
            geometry=$(window_geometry)
            if [ "${geometry%%+*}" = "$size" ]; then pass "$name: the window is $geometry"; else fail "$name: the window is $geometry"; fi
            expect_drawing "$name" ;;
        move:*)
            local at=${step#move:}
            xdotool windowmove "$WINDOW_ID" "${at%,*}" "${at#*,}"
            expect_drawing "$name" ;;
        tile)
            i3-msg -q "[id=$WINDOW_ID] fullscreen disable"
            expect_drawing "$name" ;;
        float)
            i3-msg -q "[id=$WINDOW_ID] floating toggle"
            expect_drawing "$name" ;;
        mode:*)
            xrandr -s "${step#mode:}"
            sleep "$SETTLE_S"
            read_primary_monitor
            expect_covers_primary "$name"
            expect_drawing "$name" ;;
        minimise)
            xdotool windowminimize "$WINDOW_ID"
            sleep 1
            expect_idle "$name" minimised ;;
        cover)
            "$POKE" cover $((MINIMISED_S + 2)) &
            local cover_pid=$!
            sleep 1
            expect_idle "$name" "wholly covered"
            wait "$cover_pid"
            expect_drawing "$name" ;;
        restore)
            xdotool windowactivate "$WINDOW_ID" 2>/dev/null || xdotool windowmap "$WINDOW_ID"
            expect_drawing "$name" ;;
        destroy)
            "$POKE" destroy "$WINDOW_ID"
            if wait_for_exit "$LOST_WITHIN_S"; then
                if [ "$PROGRAM_EXIT" = 1 ]; then pass "$name: exit code 1"; else fail "$name: exit code $PROGRAM_EXIT"; fi
            else
                report_program_state
                fail "$name: still running $LOST_WITHIN_S s after its window was destroyed"
            fi ;;
        escape)
            press_key Escape
            if wait_for_exit "$EXIT_WITHIN_S"; then
                if [ "$PROGRAM_EXIT" = 0 ]; then pass "$name: Escape, exit code 0"; else fail "$name: Escape, exit code $PROGRAM_EXIT"; fi
            else
                report_program_state
                fail "$name: still running after Escape"
            fi ;;
        *)
            fail "$name: unknown step" ;;
    esac
}

# ---- Cases -------------------------------------------------------------------

# name | X server | desktop | steps
CASES="
openbox-tint2    | xvfb:1920x1080x24 | openbox+tint2 | look unfullscreen resize:1600x900 move:200,150 minimise restore escape
fluxbox-tint2    | xvfb:1920x1080x24 | fluxbox+tint2 | look escape
i3               | xvfb:1920x1080x24 | i3            | look tile float resize:1600x900 move:100,80 float escape
xorg-two-outputs | xorg:two          | openbox       | look escape
xorg-mode-change | xorg:one          | openbox       | look mode:1280x720 mode:1920x1080 escape
xorg-own-monitor | xorg:defined      | none          | look escape
depth-16         | xvfb:1920x1080x16 | none          | look escape
depth-30         | xvfb:1920x1080x30 | none          | look escape
destroyed        | xvfb:1920x1080x24 | none          | look cover destroy
"

end_case() {
    cleanup
    local pid
    for pid in "${HELPER_PIDS[@]}"; do stop_process "$pid"; done
    HELPER_PIDS=()
    stop_process "$XORG_PID"
    XORG_PID=""
    WINDOW_ID=""
    PROGRAM_EXIT=""
    unset DISPLAY
}

start_server() {
    case "$1" in
        xvfb:*)
            local screen=${1#xvfb:}
            SCREEN_W=${screen%%x*}
            local rest=${screen#*x}
            SCREEN_H=${rest%%x*}
            SCREEN_DEPTH=${rest#*x}
            start_xvfb ;;
        xorg:*)
            start_xorg
            arrange_outputs "${1#xorg:}" ;;
    esac
    read_primary_monitor
    CENTRE_X=$((PRIMARY_X + PRIMARY_W / 2))
    CENTRE_Y=$((PRIMARY_Y + PRIMARY_H / 2))
}

run_case() {
    local name=$1 server=$2 desktop=$3 steps=$4
    start_server "$server"
    start_desktop "$desktop"
    start_program "$PLANETS"
    if ! wait_for_window || ! wait_for_frame_loop; then
        fail "$name: no frame loop"
    else
        local step
        for step in $steps; do
            run_step "$name" "$step"
            [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null || break
        done
    fi
    [ -z "$PROGRAM_PID" ] || fail "$name: still running at the end of its steps"
    expect_silent "$name"
}

# Depth 8 (a palette) shows none of the program's colours: refused at once.
run_refused_depth() {
    SCREEN_DEPTH=8
    start_xvfb
    run_program_to_end 20
    if [ "$PROGRAM_EXIT" = 1 ]; then pass "depth-8: exit code 1"; else fail "depth-8: exit code $PROGRAM_EXIT"; fi
    expect_silent "depth-8"
    SCREEN_DEPTH=24
}

trap 'end_case' EXIT
ONLY=${TIVORRA_DESKTOPS_ONLY:-}  # by hand: run the cases whose name matches
while IFS='|' read -r name server desktop steps; do
    name=$(echo "$name" | xargs)
    [ -n "$name" ] || continue
    if [ -n "$ONLY" ] && [[ "$name" != *$ONLY* ]]; then continue; fi
    note "-- $name"
    run_case "$name" "$(echo "$server" | xargs)" "$(echo "$desktop" | xargs)" "$(echo "$steps" | xargs)"
    end_case
done <<<"$CASES"
if [ -z "$ONLY" ] || [[ depth-8 == *$ONLY* ]]; then
    note "-- depth-8"
    run_refused_depth
    end_case
fi

finish
