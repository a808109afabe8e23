#!/bin/bash
# The cursor cross starts at the screen centre and follows relative mouse motion.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

screenshot start
if "$PROBE" cross "$WORK/start.png" "$CENTRE_X" "$CENTRE_Y"; then
    pass "cross at the centre at start"
else
    fail "no cross at the centre at start"
fi

xdotool mousemove_relative -- 200 100
sleep 1
screenshot moved
target_x=$((CENTRE_X + 200))
target_y=$((CENTRE_Y + 100))
if "$PROBE" cross "$WORK/moved.png" "$target_x" "$target_y"; then
    pass "cross followed the mouse to ($target_x, $target_y)"
else
    fail "no cross at ($target_x, $target_y) after moving the mouse by (200, 100)"
fi
if "$PROBE" cross "$WORK/moved.png" "$CENTRE_X" "$CENTRE_Y" >/dev/null; then
    fail "the cross is still drawn at the centre"
else
    pass "the cross left the centre"
fi

finish
