#!/bin/bash
# A close request from the window system ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE" "$SEND_CLOSE"

start_running_program
if "$SEND_CLOSE" "$WINDOW_ID"; then pass "sent WM_DELETE_WINDOW to window $WINDOW_ID"; else fail "could not send the close request"; fi
if wait_for_exit 10; then
    if [ "$PROGRAM_EXIT" = 0 ]; then pass "close request ended the program with 0"; else fail "close request: exit code $PROGRAM_EXIT"; fi
else
    fail "still running 10 s after the close request"
fi

finish
