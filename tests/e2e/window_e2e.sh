#!/bin/bash
# The program's window: titled "tivorra!", borderless, at (0, 0), the screen's size.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import xwininfo xprop
require_helpers "$PROBE"

start_xvfb
# The X11 client only sets the decoration hints when their atom already
# exists, which a window manager would have made; make it ourselves (Xvfb
# runs with -noreset, so it outlives this client).
xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0
start_program
wait_for_window || exit 1
wait_for_frame_loop || exit 1

title=$(xdotool getwindowname "$WINDOW_ID")
if [ "$title" = "tivorra!" ]; then pass "title is \"$title\""; else fail "title is \"$title\""; fi

info=$(xwininfo -id "$WINDOW_ID")
echo "$info" >"$WORK/xwininfo.log"
field() { echo "$info" | sed -n "s/^ *$1: *//p" | head -n 1; }
x=$(field "Absolute upper-left X")
y=$(field "Absolute upper-left Y")
width=$(field "Width")
height=$(field "Height")
if [ "$x,$y" = "0,0" ]; then pass "window at (0, 0)"; else fail "window at ($x, $y)"; fi
if [ "${width}x${height}" = "${SCREEN_W}x${SCREEN_H}" ]; then
    pass "window is ${width} x ${height}, the screen's size"
else
    fail "window is ${width} x ${height}, screen is ${SCREEN_W} x ${SCREEN_H}"
fi

# Borderless: either the window manager is bypassed, or it is told to draw no decorations.
override=$(field "Override Redirect State")
hints=$(xprop -id "$WINDOW_ID" _MOTIF_WM_HINTS 2>/dev/null)
decorations=$(echo "$hints" | sed -n 's/.*= *\([^,]*\), *[^,]*, *\([^,]*\),.*/\1 \2/p')
flags=${decorations% *}
decor=${decorations#* }
if [ "$override" = "yes" ]; then
    pass "override-redirect window (no frame)"
elif [ -n "$decorations" ] && [ $((flags & 2)) -ne 0 ] && [ $((decor)) -eq 0 ]; then
    pass "window asks for no decorations ($hints)"
else
    fail "window may get a frame: override-redirect '$override', motif hints '$hints'"
fi

if xwininfo -id "$WINDOW_ID" | grep -q "Map State: IsViewable"; then pass "window is shown"; else fail "window not viewable"; fi

finish
