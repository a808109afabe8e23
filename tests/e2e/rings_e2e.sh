#!/bin/bash
# Pressing O draws the orbit rings: new pixels along circles around the centre.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

screenshot rings_off
press_key o
sleep 0.5
screenshot rings_on
if "$PROBE" rings "$WORK/rings_off.png" "$WORK/rings_on.png"; then
    pass "O shows the orbit rings"
else
    fail "no ring appeared after O"
fi

press_key o
sleep 0.5
screenshot rings_off_again
if "$PROBE" rings "$WORK/rings_off_again.png" "$WORK/rings_on.png" >/dev/null; then
    pass "O again hides them"
else
    fail "the rings stay after the second O"
fi

finish
