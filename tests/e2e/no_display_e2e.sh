#!/bin/bash
# Without a display the program ends at once with exit code 1 and says nothing.
source "$(dirname "$0")/lib.sh"
require_tools timeout

started=$(date +%s%N)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$TIVORRA" >"$WORK/program.out.log" 2>"$WORK/program.err.log"
code=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))

if [ "$code" = 1 ]; then pass "exit code 1 without a display"; else fail "exit code $code without a display"; fi
if [ "$elapsed_ms" -lt 5000 ]; then pass "ended after $elapsed_ms ms"; else fail "took $elapsed_ms ms to end"; fi
if [ ! -s "$WORK/program.out.log" ] && [ ! -s "$WORK/program.err.log" ]; then
    pass "no messages"
else
    fail "printed messages: $(head -c 300 "$WORK/program.out.log" "$WORK/program.err.log")"
fi

finish
