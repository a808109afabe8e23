#!/bin/bash
# Runs the GL composition cases (gl_composition.cpp) under a private Xvfb at
# each screen size. Exits 77 (skipped) without xvfb-run, unless
# TIVORRA_E2E_REQUIRED=1.
set -u
BINARY=${1:?usage: $0 GL_COMPOSITION_BINARY}
SKIP_CODE=77
SIZES="1023x767 1920x1080"

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "[gl_composition] missing: xvfb-run or Xvfb"
    if [ "${TIVORRA_E2E_REQUIRED:-0}" = 1 ]; then exit 1; fi
    exit "$SKIP_CODE"
fi

source "$(dirname "$0")/sanitizer_env.sh" "$BINARY"

status=0
for size in $SIZES; do
    echo "[gl_composition] Xvfb at $size"
    # -a takes the first free display; -noreset keeps the server answering
    # between one case's program state and the next (it resets when its last
    # client leaves); x11 only, so no other driver stands in for it.
    xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp -noreset" \
        env "${SANITIZER_GL_ENV[@]}" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$BINARY" || status=1
done
exit "$status"
