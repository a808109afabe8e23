#!/bin/bash
# The scene: a yellow or blue sun at the centre and planets moving around it.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

screenshot scene_a
sleep 2
screenshot scene_b
if "$PROBE" sun "$WORK/scene_a.png"; then pass "the centre shows the sun's colour"; else fail "no yellow or blue sun at the centre"; fi
if "$PROBE" moving "$WORK/scene_a.png" "$WORK/scene_b.png"; then
    pass "coloured bodies move around the sun"
else
    fail "no moving planets away from the sun"
fi

finish
