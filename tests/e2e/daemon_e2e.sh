#!/bin/bash
# With the real X screensaver daemon from Debian (package xscreensaver) under
# Xvfb: a configuration that lists only tivorra, the daemon activated with its
# command tool, a screenshot of the screen showing the system, the daemon
# deactivated, and the program gone with nothing printed and no complaint of the
# daemon about it. The daemon refuses to start programs as root, so it runs as
# an ordinary user that this test creates (and keeps, for the next run).
# Given a bare name instead of a path (the package test gives "tivorra"), the
# daemon is left to find the program itself, in its directory of programs.
BY_NAME=""
case "${1:-}" in
    */* | "") ;;
    *) BY_NAME=$1 ;;
esac
source "$(dirname "$0")/lib.sh"
[ -n "$BY_NAME" ] && TIVORRA=$(command -v "$BY_NAME" || echo "$BY_NAME")
DAEMON_PROGRAMS_DIR=/usr/libexec/xscreensaver
require_tools Xvfb xdotool import xscreensaver xscreensaver-command xhost runuser useradd
require_helpers "$PROBE"
if [ "$(id -u)" -ne 0 ]; then
    note "skipped: creating the daemon's user needs root"
    exit "$SKIP_CODE"
fi

SAVER_USER=tivorra-saver
PLANETS=8
GONE_WITHIN_TENTHS=50  # after -deactivate
# The daemon runs its programs at nice 10, and a sanitizer build checks for
# leaks on its way out: the one it finds (D-Bus's, suppressed) is symbolized,
# which reads the debug information of every library loaded, 0.4 s alone and
# 4-10 s measured with the cores busy at nice 0, after the program's own end.
[ ${#SANITIZER_ENV[@]} -gt 0 ] && GONE_WITHIN_TENTHS=300
DAEMON_PID=""
SAVER_HOME=""
id "$SAVER_USER" >/dev/null 2>&1 || useradd -m "$SAVER_USER" 2>>"$WORK/useradd.log" || id "$SAVER_USER" >/dev/null 2>&1 ||
    { fail "could not create the user $SAVER_USER: $(cat "$WORK/useradd.log")"; finish; }

as_saver() { runuser -u "$SAVER_USER" -- env DISPLAY="$DISPLAY" HOME="$SAVER_HOME" "$@"; }

cleanup_daemon() {
    [ -n "${settings_runner:-}" ] && stop_process "$settings_runner"
    if [ -n "$DAEMON_PID" ]; then
        as_saver xscreensaver-command -exit >/dev/null 2>&1
        stop_process "$DAEMON_PID"
    fi
    DAEMON_PID=""
    [ -n "$SAVER_HOME" ] && rm -rf "$SAVER_HOME"
}
trap 'cleanup_daemon; cleanup' EXIT

start_xvfb
xhost "+si:localuser:$SAVER_USER" >/dev/null

# The user's home for this run: the configuration, and a wrapper that runs the
# program, passes the daemon's signals on to it and keeps its pid, its exit code
# and what it prints (the daemon would mix that into its own log).
SAVER_HOME=$(mktemp -d /tmp/tivorra-saver.XXXXXX)
program_dir="$SAVER_HOME/program"
mkdir -p "$program_dir"
binary=$(cd "$(dirname "$TIVORRA")" && pwd)/$(basename "$TIVORRA")
[ -n "$BY_NAME" ] && binary=$BY_NAME
cat >"$SAVER_HOME/tivorra-saver" <<WRAPPER
#!/bin/sh
command -v '$binary' >'$program_dir/found'
env ${SANITIZER_ENV[*]@Q} '$binary' "\$@" >>'$program_dir/out.log' 2>>'$program_dir/err.log' &
child=\$!
echo \$child >'$program_dir/pid'
trap 'kill -TERM \$child' TERM
trap 'kill -INT \$child' INT
trap 'kill -HUP \$child' HUP
wait \$child
status=\$?
while kill -0 \$child 2>/dev/null; do wait \$child; status=\$?; done
echo \$status >'$program_dir/exit'
WRAPPER
chmod 755 "$SAVER_HOME/tivorra-saver"
cat >"$SAVER_HOME/.xscreensaver" <<CONFIG
mode:		one
selected:	0
lock:		False
splash:		False
fade:		False
unfade:		False
timeout:	1:00:00
programs:	$SAVER_HOME/tivorra-saver --planets $PLANETS	\n
CONFIG
chown -R "$SAVER_USER" "$SAVER_HOME"

as_saver xscreensaver -no-splash >"$WORK/daemon.log" 2>&1 &
DAEMON_PID=$!
for tries in $(seq 1 100); do
    as_saver xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.1
done
if ! as_saver xscreensaver-command -time >/dev/null 2>&1; then
    fail "the daemon never answered: $(head -c 600 "$WORK/daemon.log")"
    finish
fi
pass "the daemon runs as $SAVER_USER"

as_saver xscreensaver-command -activate >"$WORK/activate.log" 2>&1 || fail "xscreensaver-command -activate: $(cat "$WORK/activate.log")"
program_pid=""
for tries in $(seq 1 100); do
    program_pid=$(cat "$program_dir/pid" 2>/dev/null)
    [ -n "$program_pid" ] && break
    sleep 0.1
done
if [ -z "$program_pid" ]; then
    fail "the daemon started no program: $(head -c 600 "$WORK/daemon.log")"
    finish
fi
host_window=$(tr '\0' '\n' <"/proc/$program_pid/environ" 2>/dev/null | sed -n 's/^XSCREENSAVER_WINDOW=//p')
pass "the daemon started tivorra (pid $program_pid) for window '$host_window'"
if [ -n "$BY_NAME" ]; then
    found=$(cat "$program_dir/found" 2>/dev/null)
    if [ "$found" = "$DAEMON_PROGRAMS_DIR/$BY_NAME" ]; then
        pass "the daemon found '$BY_NAME' as $found"
    else
        fail "the daemon found '$BY_NAME' as '$found', not in $DAEMON_PROGRAMS_DIR"
    fi
fi

shown=0
for tries in $(seq 1 120); do
    screenshot active
    if "$PROBE" sun "$WORK/active.png" >/dev/null; then shown=1; break; fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.25
done
if [ "$shown" = 1 ]; then
    sleep 1
    screenshot active
    if "$PROBE" sun "$WORK/active.png"; then pass "the screen shows the sun"; else fail "no sun on the screen"; fi
    if "$PROBE" stars "$WORK/active.png" 12; then pass "and stars"; else fail "no stars"; fi
    if "$PROBE" status-hidden "$WORK/active.png"; then pass "and no status texts"; else fail "status texts on the screen"; fi
else
    fail "no sun on the screen while the daemon is active"
fi
if [ -n "$(xdotool search --name '^tivorra!$' 2>/dev/null)" ]; then fail "tivorra opened a window of its own"; fi

as_saver xscreensaver-command -deactivate >"$WORK/deactivate.log" 2>&1 || fail "xscreensaver-command -deactivate: $(cat "$WORK/deactivate.log")"
program_gone_within() {
    local tries
    for tries in $(seq 1 "$1"); do
        kill -0 "$program_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
gone=0
program_gone_within "$GONE_WITHIN_TENTHS" && gone=1
# The daemon ends its graphics process with SIGTERM, and that process ends
# the program: its handler only notes the signal for its event loop, which
# misses it now and then and sleeps on until an X event or its next cycle
# (seen here in about one run in forty: the daemon unblanked, its
# graphics process idle in poll, the program never signalled and still in
# the daemon's window). The second SIGTERM such a process is sent ends it
# outright, as it would have gone, and with it the window the program draws
# into: then the program must be gone as soon.
graphics=$(pgrep -u "$SAVER_USER" -f "^xscreensaver-gfx( |$)")  # its name is cut to 15 characters
if [ "$gone" = 0 ] && [ -n "$graphics" ] && as_saver xscreensaver-command -time 2>/dev/null | grep -q "non-blanked"; then
    note "the daemon unblanked, but its graphics process $graphics missed its stop signal: sent it again"
    kill -TERM $graphics
    program_gone_within "$GONE_WITHIN_TENTHS" && gone=1
fi
if [ "$gone" = 1 ]; then
    pass "deactivated: the program is gone"
else
    WINDOW_ID=$host_window PROGRAM_PID=$program_pid report_program_state
    fail "the program still runs $((GONE_WITHIN_TENTHS / 10)) s after -deactivate"
fi
for tries in $(seq 1 20); do
    [ -s "$program_dir/exit" ] && break
    sleep 0.1
done
exit_code=$(cat "$program_dir/exit" 2>/dev/null)
if [ "$exit_code" = 0 ]; then pass "it ended with exit code 0"; else fail "it ended with exit code '$exit_code'"; fi

# The daemon reports a program that ended with a failure or by a signal.
sleep 0.5
if grep -E "pid $program_pid[: ]" "$WORK/daemon.log" >"$WORK/daemon-about-program.log"; then
    fail "the daemon complained: $(head -c 400 "$WORK/daemon-about-program.log")"
else
    pass "the daemon logged nothing about the program"
fi
if [ -s "$program_dir/out.log" ] || [ -s "$program_dir/err.log" ]; then
    fail "the program printed: $(head -c 600 "$program_dir/out.log" "$program_dir/err.log")"
else
    pass "the program printed nothing"
fi

# ---- The settings dialog, where the description is installed ----------------
# It reads tivorra.xml (and says so on stderr when it cannot use it) and runs
# the selected program in its small preview window.
settings_config="/usr/share/xscreensaver/config/$BY_NAME.xml"
if [ -z "$BY_NAME" ] || [ ! -e "$settings_config" ]; then
    note "no installed settings description: the settings dialog is left out"
    finish
fi

# The program of the saver user on this display (another run may have its own).
saver_program_pid() {
    local pid
    for pid in $(pgrep -u "$SAVER_USER" -x "$BY_NAME"); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

sed -i "s|^programs:.*|programs:\t$BY_NAME --planets $PLANETS\t\\\\n|" "$SAVER_HOME/.xscreensaver"
chown "$SAVER_USER" "$SAVER_HOME/.xscreensaver"
as_saver xscreensaver-settings >"$WORK/settings.log" 2>&1 &
settings_runner=$!
preview_pid=""
for tries in $(seq 1 150); do
    preview_pid=$(saver_program_pid) && break
    sleep 0.1
done
if [ -z "$preview_pid" ]; then
    fail "the settings dialog ran no preview: $(head -c 600 "$WORK/settings.log")"
else
    preview_window=$(tr '\0' '\n' <"/proc/$preview_pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
    preview_size=$(xwininfo -id "$preview_window" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
    pass "the settings dialog previews tivorra (pid $preview_pid) in window $preview_window, $preview_size"
    preview_height=${preview_size#*x}
    radius=$((preview_height * 18 / 240))
    [ "$radius" -gt 60 ] && radius=60
    shown=0
    for tries in $(seq 1 60); do
        import -window "$preview_window" "$WORK/preview.png" 2>>"$WORK/import.log"
        if "$PROBE" sun "$WORK/preview.png" "$radius" >/dev/null; then shown=1; break; fi
        sleep 0.25
    done
    if [ "$shown" = 1 ]; then
        sleep 1
        import -window "$preview_window" "$WORK/preview.png" 2>>"$WORK/import.log"
        if "$PROBE" sun "$WORK/preview.png" "$radius"; then pass "the preview shows the sun"; else fail "no sun in the preview"; fi
        if "$PROBE" status-hidden "$WORK/preview.png"; then pass "and no status texts"; else fail "status texts in the preview"; fi
    else
        fail "no sun in the preview window"
    fi
fi
# The dialog itself, not runuser around it (its name is too long for pgrep -x).
settings_pid=$(pgrep -P "$settings_runner" | head -n 1)
kill "${settings_pid:-$settings_runner}" 2>/dev/null
if [ -n "$preview_pid" ]; then
    for tries in $(seq 1 50); do
        kill -0 "$preview_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$preview_pid" 2>/dev/null; then fail "the preview still runs 5 s after the dialog closed"; else pass "the dialog closed: the preview is gone"; fi
fi
if grep -F "$BY_NAME" "$WORK/settings.log" >"$WORK/settings-about-program.log"; then
    fail "the settings dialog about tivorra: $(head -c 600 "$WORK/settings-about-program.log")"
else
    pass "the settings dialog took the description without a word"
fi

finish
