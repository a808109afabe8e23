#!/bin/bash
# Clicking the sun shows the info panel; clicking empty space removes it.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

screenshot before_click
if "$PROBE" panel-hidden "$WORK/before_click.png"; then pass "no panel before any click"; else fail "a panel is shown before any click"; fi

click_left  # start-up leaves the mouse over the sun
sleep 1
screenshot sun_selected
if "$PROBE" panel-shown "$WORK/sun_selected.png"; then
    pass "clicking the sun shows the panel"
else
    fail "no panel after clicking the sun"
fi

# Find a corner with nothing in it, move there and click.
empty_x=""
for spot in "1910 10" "1910 1070" "1910 540" "5 540"; do
    set -- $spot
    if "$PROBE" empty "$WORK/sun_selected.png" "$1" "$2" 30; then
        empty_x=$1
        empty_y=$2
        break
    fi
done
if [ -z "$empty_x" ]; then
    fail "no empty spot found to click on"
    finish
fi
xdotool mousemove_relative -- $((empty_x - CENTRE_X)) $((empty_y - CENTRE_Y))
sleep 0.5
click_left
sleep 1
screenshot deselected
if "$PROBE" cross "$WORK/deselected.png" "$empty_x" "$empty_y" >/dev/null; then
    pass "cursor moved to the empty spot ($empty_x, $empty_y)"
else
    fail "cursor is not at ($empty_x, $empty_y)"
fi
if "$PROBE" panel-hidden "$WORK/deselected.png"; then
    pass "clicking empty space removes the panel"
else
    fail "the panel stays after clicking empty space"
fi

finish
