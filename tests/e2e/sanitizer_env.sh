# Sourced with the binary that is about to run under X in "$1": sets
# SANITIZER_ENV to the env(1) settings a sanitizer build of it needs there, and
# SANITIZER_GL_ENV to those of one forced onto GL (both empty for other
# builds). Its reports must stay about our code: the system's leaks are
# suppressed (lsan.supp), and where GL is loaded the software GL driver is
# kept loaded so its allocations stay reachable after the renderer unloads it
# (the sanitizer runtime must come first in the preload list). The program
# itself composes under Xvfb and loads no GL, so it runs without that preload.
SANITIZER_ENV=()
SANITIZER_GL_ENV=()
if [ -x "${1:-}" ] && ldd "$1" 2>/dev/null | grep -q libasan; then
    sanitizer_runtime=$(ldd "$1" | awk '/libasan/ {print $3}')
    gl_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
    SANITIZER_ENV=("LSAN_OPTIONS=suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0")
    SANITIZER_GL_ENV=("${SANITIZER_ENV[@]}" "LD_PRELOAD=$sanitizer_runtime${gl_driver:+ $gl_driver}")
fi
