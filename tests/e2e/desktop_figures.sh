#!/bin/bash
# Runs desktop_figures.cpp under a private Xvfb whose screen it knows:
# 1920 x 1080, depth 24, 192 dpi. Exits 77 (skipped) without xvfb-run, unless
# TIVORRA_E2E_REQUIRED=1.
set -u
BINARY=${1:?usage: $0 DESKTOP_FIGURES_BINARY}
SKIP_CODE=77

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "[desktop_figures] missing: xvfb-run or Xvfb"
    if [ "${TIVORRA_E2E_REQUIRED:-0}" = 1 ]; then exit 1; fi
    exit "$SKIP_CODE"
fi

source "$(dirname "$0")/sanitizer_env.sh" "$BINARY"
xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 192 -nolisten tcp -noreset" \
    env "${SANITIZER_ENV[@]}" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$BINARY"
