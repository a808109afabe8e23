#!/bin/bash
# Escape ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program
expect_escape_ends_with_0

finish
