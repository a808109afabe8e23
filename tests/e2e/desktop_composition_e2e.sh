#!/bin/bash
# Whole frames on a real X display against the reference compositor: the
# screen the program chooses by itself under Xvfb (the CPU compositor, on the
# window's shared-memory surface) and SDL's GL renderer on llvmpipe, forced by
# the test hook. Each case runs in a process of its own.
source "$(dirname "$0")/lib.sh"
COMPOSITION_TEST=${TIVORRA_COMPOSITION_TEST:-}
require_tools Xvfb xdotool
require_helpers "$COMPOSITION_TEST"

start_xvfb
for test in ChosenScreenMatchesReference GlRendererMatchesReference; do
    for case in Plain ZoomedOut ZoomedInSunSelected; do
        name="Desktop/DesktopComposition.$test/$case"
        log="$WORK/${test}_$case.log"
        if TIVORRA_DESKTOP_COMPOSITION=1 "$COMPOSITION_TEST" --gtest_filter="$name" >"$log" 2>&1 &&
            grep -q "1 test" "$log" && ! grep -q "SKIPPED" "$log"; then
            pass "$name: $(grep ' whole ' "$log" | sed 's/.*whole *//')"
        else
            fail "$name (see $log)"
        fi
    done
done
finish
