#!/bin/bash
# Frames are paced on every screen: where the program composes on the CPU
# (GL is llvmpipe under Xvfb) it presents at most once per refresh interval,
# as GL's vertical blank would have it. Presents are time-stamped from outside
# the program by a preloaded shim (tools/present_probe_shim.c), which ends it
# after a number of presents.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool cc

SHIM_SOURCE="$(dirname "$0")/../../tools/present_probe_shim.c"
PRESENTS=64  # as many as the shim notes
# The first presents (about 20) are the loading bar's; the rest the frame loop's.
COUNTED=36
# Presents a second allowed: the 60 Hz the desktop reports or is assumed to
# have, with room for a late frame's catching up. Unpaced, it presents
# hundreds to 1,700 a second here.
MAX_PER_SECOND=72
# And at least this many where frames cost far less than a period (not in a
# sanitizer build): a wait past its deadline, or on a grid of two periods,
# would present 30 a second.
MIN_PER_SECOND=50

if ! cc -shared -fPIC -O2 -o "$WORK/shim.so" "$SHIM_SOURCE" -ldl 2>"$WORK/shim.log"; then
    note "the present-counting shim does not build: $(head -c 300 "$WORK/shim.log")"
    exit "$SKIP_CODE"
fi

# A sanitizer build wants its runtime first in the preload list.
preload="$WORK/shim.so"
sanitizer_runtime=$(ldd "$TIVORRA" 2>/dev/null | awk '/libasan/ {print $3}')
if [ -n "$sanitizer_runtime" ]; then preload="$sanitizer_runtime $preload"; fi

start_xvfb
run_program_to_end 60 LD_PRELOAD="$preload" STARTUP_PROBE_PRESENTS="$PRESENTS" STARTUP_PROBE_OUT="$WORK/presents.txt"
if [ "$PROGRAM_EXIT" != 0 ] || [ ! -s "$WORK/presents.txt" ]; then
    fail "the program under the shim ended with $PROGRAM_EXIT before $PRESENTS presents"
    finish
fi
expect_silent "the program under the shim"
# One time a line (the shim adds other lines, such as its memory figures, after them).
rate=$(grep -E '^[0-9]+(\.[0-9]+)?$' "$WORK/presents.txt" | tail -n "$((COUNTED + 1))" |
    awk 'NR == 1 { first = $1 } { last = $1 } END { if (last > first) printf "%.1f", (NR - 1) * 1000 / (last - first); else print 100000 }')
note "the frame loop's last $COUNTED presents: $rate a second"
if awk -v rate="$rate" -v limit="$MAX_PER_SECOND" 'BEGIN { exit !(rate > 0 && rate <= limit) }'; then
    pass "presents are paced ($rate a second, at most $MAX_PER_SECOND)"
else
    fail "presents are not paced: $rate a second, more than $MAX_PER_SECOND"
fi
if [ -z "$sanitizer_runtime" ]; then
    if awk -v rate="$rate" -v least="$MIN_PER_SECOND" 'BEGIN { exit !(rate >= least) }'; then
        pass "presents keep up with the refresh ($rate a second, at least $MIN_PER_SECOND)"
    else
        fail "presents fall behind the refresh: $rate a second, fewer than $MIN_PER_SECOND"
    fi
fi
finish
