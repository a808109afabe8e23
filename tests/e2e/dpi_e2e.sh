#!/bin/bash
# Text follows the X server's dpi where SDL reports none (always so under Xvfb):
# first the Xft.dpi resource, else the screen's pixels over its millimetres.
# Judged by where the first status line ends: about x = 210 at 100 dpi,
# 310 at 144 and 430 at 192.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import convert xprop
require_helpers "$PROBE"

# Bright pixels (text, or a star) in the box W x H at (X, Y) of a screenshot.
bright_pixels() {
    convert "$WORK/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -threshold 90% \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
TextPixels=30   # at least this many: text reaches into the box
StarPixels=10   # at most this many: only a star or two

# Runs the program until its frames show, takes a screenshot, ends it with Escape.
shoot() {
    start_program
    wait_for_window || exit 1
    wait_for_frame_loop || exit 1
    screenshot "$1"
    press_key Escape
    wait_for_exit 10 || fail "$1: still running after Escape"
}

# A screen of 1920 x 1080 pixels stated as 254 x 143 mm: 192 dpi.
XVFB_EXTRA_ARGS=(-dpi 192)
start_xvfb
shoot screen192
beyond144=$(bright_pixels screen192 350 0 130 40)
if [ "$beyond144" -ge "$TextPixels" ]; then
    pass "192-dpi screen: the first line reaches past x = 350 ($beyond144 bright pixels)"
else
    fail "192-dpi screen: the first line ends before x = 350 ($beyond144 bright pixels there)"
fi

# Xft.dpi, as desktops set it, wins over the screen's size.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144
"
shoot xft144
reached=$(bright_pixels xft144 250 0 70 14)
beyond=$(bright_pixels xft144 350 0 130 40)
if [ "$reached" -ge "$TextPixels" ] && [ "$beyond" -le "$StarPixels" ]; then
    pass "Xft.dpi 144: the first line ends between x = 250 and 350"
else
    fail "Xft.dpi 144: $reached bright pixels at x = 250..320, $beyond at 350..480"
fi

finish
