#!/bin/bash
# A minute of hostile input against the real window: random keys, wheel bursts
# of thousands of notches, click bursts, the mouse flung far off, the focus
# stolen by a second X client and given back. Then the program must still be
# drawing, Escape must end it with 0, and it must have printed nothing.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE" "${TIVORRA_STEAL_FOCUS:-}"
STEAL_FOCUS=$TIVORRA_STEAL_FOCUS

STORM_SECONDS=${TIVORRA_STORM_SECONDS:-60}
RANDOM=2026  # the same storm every run

# Keys that act (minus, equals, O) and keys that must not; never Escape.
KEYS=(minus equal o minus equal o a z space Return Tab BackSpace Left Right Up Down F1 F5 F12 Shift_L Control_L Alt_L 1 9 KP_Add KP_Subtract)

keys=0
notches=0
clicks=0
thefts=0
failed_thefts=0
flings=0

alive() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

storm_key() {
    local key=${KEYS[RANDOM % ${#KEYS[@]}]}
    xdotool keydown "$key"
    sleep "0.0$((RANDOM % 9 + 1))"
    xdotool keyup "$key"
    keys=$((keys + 1))
}

storm_wheel() {
    local count=$((1000 + RANDOM % 3000))
    local button=$((4 + RANDOM % 2))  # 4 forward, 5 back
    xdotool click --repeat "$count" --delay 0 "$button"
    notches=$((notches + count))
}

storm_clicks() {
    local count=$((5 + RANDOM % 40))
    xdotool click --repeat "$count" --delay "$((RANDOM % 30))" 1
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    clicks=$((clicks + count + 1))
}

storm_fling() {
    local dx=$((RANDOM % 2 == 0 ? -30000 : 30000)) dy=$((RANDOM % 2 == 0 ? -30000 : 30000))
    xdotool mousemove_relative -- "$dx" "$dy"
    xdotool mousemove_relative -- "$((RANDOM % 800 - 400))" "$((RANDOM % 600 - 300))"
    flings=$((flings + 1))
}

storm_theft() {
    if "$STEAL_FOCUS" "$((100 + RANDOM % 700))"; then
        thefts=$((thefts + 1))
    else
        failed_thefts=$((failed_thefts + 1))
    fi
}

start_running_program

start=$SECONDS
while [ $((SECONDS - start)) -lt "$STORM_SECONDS" ] && alive; do
    case $((RANDOM % 10)) in
    0 | 1 | 2) storm_key ;;
    3 | 4) storm_wheel ;;
    5 | 6) storm_clicks ;;
    7 | 8) storm_fling ;;
    9) storm_theft ;;
    esac
done
note "storm of $((SECONDS - start)) s: $keys keys, $notches wheel notches, $clicks clicks, $flings flings, $thefts focus thefts ($failed_thefts not taken)"

if alive; then pass "still running after the storm"; else fail "the program ended during the storm"; fi
if [ "$thefts" -gt 0 ] && [ "$failed_thefts" -eq 0 ]; then pass "$thefts focus thefts"; else fail "focus thefts: $thefts taken, $failed_thefts not"; fi

# Pin the mouse at the top-left corner, then bring it to the centre: the cross
# there shows input and drawing both survived. The X server stops the real
# pointer at the screen's edge, so one move reaches at most from the window's
# centre (where the program keeps it) to the corner: a few moves make sure.
for _ in 1 2 3 4 5; do
    xdotool mousemove_relative -- -30000 -30000
    sleep 0.1
done
sleep 0.3
xdotool mousemove_relative -- "$CENTRE_X" "$CENTRE_Y"
sleep 1
screenshot after_storm
if "$PROBE" cross "$WORK/after_storm.png" "$CENTRE_X" "$CENTRE_Y" >/dev/null; then
    pass "the cursor answers the mouse after the storm"
else
    fail "no cursor at the centre after the storm"
fi

expect_escape_ends_with_0
expect_silent "after the storm"

finish
