#!/bin/bash
# Escape ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program
press_key Escape
if wait_for_exit 10; then
    if [ "$PROGRAM_EXIT" = 0 ]; then pass "Escape ended the program with 0"; else fail "Escape: exit code $PROGRAM_EXIT"; fi
else
    fail "still running 10 s after Escape"
fi

finish
