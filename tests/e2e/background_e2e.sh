#!/bin/bash
# The background is veiled by a faint grey haze, not black, and has stars.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

screenshot background
if "$PROBE" haze "$WORK/background.png"; then pass "faint grey haze with stars"; else fail "background is not a faint grey haze with stars"; fi

finish
