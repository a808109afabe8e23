#!/bin/bash
# Under Xvfb GL is Mesa's llvmpipe, a rasteriser on the CPU: the screen is then
# composed on the CPU by itself, and the test hook still gets the GL renderer.
source "$(dirname "$0")/lib.sh"
COST_PROBE=${TIVORRA_FRAME_COST_PROBE:-}
require_tools Xvfb xdotool
require_helpers "$COST_PROBE"

start_xvfb
chosen=$("$COST_PROBE" chosen 1 --planets 1 2>"$WORK/chosen.log")
echo "$chosen" >>"$WORK/chosen.log"
case "$chosen" in
*screen=compositor*) pass "the program's own choice is the compositor" ;;
*) fail "the program's own choice: $chosen" ;;
esac
forced=$("$COST_PROBE" renderer 1 --planets 1 2>"$WORK/forced.log")
echo "$forced" >>"$WORK/forced.log"
case "$forced" in
*screen=opengl*) pass "forced onto the renderer, GL draws" ;;
*) fail "forced onto the renderer: $forced" ;;
esac
finish
