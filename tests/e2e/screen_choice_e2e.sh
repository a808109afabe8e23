#!/bin/bash
# Under Xvfb GL would be Mesa's llvmpipe, a rasteriser on the CPU (Xvfb offers
# no DRI3 or DRI2, and there is no GPU): the screen is then composed on the CPU
# by itself, without a GL library ever loaded, and the test hook still gets the
# GL renderer.
source "$(dirname "$0")/lib.sh"
COST_PROBE=${TIVORRA_FRAME_COST_PROBE:-}
require_tools Xvfb xdotool
require_helpers "$COST_PROBE" "$PROBE"

# GL, its dispatch, Mesa's drivers and the LLVM behind llvmpipe. (libdrm and
# libgbm are not among them: SDL itself links them.)
GL_LIBRARIES='/(libGL|libGLX|libGLdispatch|libEGL|libGLESv2|libOpenGL|libglapi|libLLVM|libgallium)[^/]*$|/dri/[^/]*$'

# The GL libraries mapped into process $1, one a line.
gl_libraries_of() {
    awk '{ print $6 }' "/proc/$1/maps" 2>/dev/null | grep -E "$GL_LIBRARIES" | sort -u
}

start_xvfb
# The probe is of the same build as the program (the sanitizer settings fit both).
chosen=$(env "${SANITIZER_ENV[@]}" "$COST_PROBE" chosen 1 --planets 1 2>"$WORK/chosen.log")
echo "$chosen" >>"$WORK/chosen.log"
case "$chosen" in
*screen=compositor*) pass "the program's own choice is the compositor" ;;
*) fail "the program's own choice: $chosen" ;;
esac

# Forced onto the renderer, GL draws, and the libraries it loaded show in the
# process's maps while it runs (so the check below can see them).
env "${SANITIZER_GL_ENV[@]}" "$COST_PROBE" renderer 2 --planets 1 >"$WORK/forced.out" 2>"$WORK/forced.log" &
forced_pid=$!
forced_gl=""
while kill -0 "$forced_pid" 2>/dev/null; do
    case "$forced_gl" in *libGL*) ;; *) forced_gl=$(gl_libraries_of "$forced_pid") ;; esac
    sleep 0.05
done
wait "$forced_pid"
forced=$(cat "$WORK/forced.out")
echo "$forced" >>"$WORK/forced.log"
case "$forced" in
*screen=opengl*) pass "forced onto the renderer, GL draws" ;;
*) fail "forced onto the renderer: $forced" ;;
esac
if [[ "$forced_gl" == *libGL* ]]; then pass "forced onto the renderer, libGL is mapped"; else fail "forced onto the renderer, no GL library seen: '$forced_gl'"; fi

# The real program, running: nothing of GL in its address space.
start_program 1
wait_for_window || exit 1
wait_for_frame_loop || exit 1
program_gl=$(gl_libraries_of "$PROGRAM_PID")
cp "/proc/$PROGRAM_PID/maps" "$WORK/program.maps" 2>/dev/null
if [ -s "$WORK/program.maps" ] && [ -z "$program_gl" ]; then
    pass "the composing program loaded no GL library"
else
    fail "the composing program has GL mapped: $(echo $program_gl)"
fi
expect_escape_ends_with_0
finish
