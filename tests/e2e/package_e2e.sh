#!/bin/bash
# The Debian package end to end: build it from the Release tree, install it with
# apt into this machine, check what it holds and declares, run `tivorra` from
# PATH under Xvfb until Escape, and remove it again. It changes the machine, so
# it runs only where asked to (scripts/test.sh sets TIVORRA_PACKAGE_E2E=1) and
# only as root; elsewhere it is skipped.
source "$(dirname "$0")/lib.sh"
BUILD=$(cd "$(dirname "$TIVORRA")" && pwd)
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y)

if [ "${TIVORRA_PACKAGE_E2E:-0}" != 1 ]; then
    note "skipped: installs into the machine; run by scripts/test.sh (TIVORRA_PACKAGE_E2E=1)"
    exit "$SKIP_CODE"
fi
if [ "$(id -u)" -ne 0 ]; then
    note "skipped: installing a package needs root"
    exit "$SKIP_CODE"
fi
require_tools Xvfb xdotool import cpack apt-get dpkg-query desktop-file-validate
require_helpers "$PROBE"
if dpkg-query -W -f='${Status}' tivorra 2>/dev/null | grep -q "ok installed"; then
    note "a tivorra package is already installed; remove it (apt-get remove tivorra) to run this test"
    exit 1
fi

INSTALLED=""
remove_package() {
    [ -n "$INSTALLED" ] || return 0
    "${APT[@]}" remove tivorra >"$WORK/remove.log" 2>&1
    local status=$?
    INSTALLED=""
    return $status
}
trap 'cleanup; remove_package' EXIT

package_dir="$WORK/package"
rm -rf "$package_dir"
if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$package_dir" >"$WORK/cpack.log" 2>&1; then
    cat "$WORK/cpack.log"
    fail "cpack -G DEB"
    finish
fi
deb=$(ls "$package_dir"/tivorra_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "cpack made no tivorra_*.deb"; finish; }
pass "built $(basename "$deb")"

INSTALLED=1
if ! (cd "$package_dir" && "${APT[@]}" install "./$(basename "$deb")") >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log"
    fail "apt-get install ./$(basename "$deb")"
    finish
fi
pass "apt-get installed it"

expected_files="/usr/bin/tivorra
/usr/libexec/xscreensaver/tivorra
/usr/share/applications/tivorra.desktop
/usr/share/icons/hicolor/128x128/apps/tivorra.png
/usr/share/icons/hicolor/256x256/apps/tivorra.png
/usr/share/icons/hicolor/48x48/apps/tivorra.png
/usr/share/man/man6/tivorra.6.gz
/usr/share/xscreensaver/config/tivorra.xml"
files=$(dpkg -L tivorra | while read -r path; do [ -d "$path" ] || echo "$path"; done | LC_ALL=C sort)
if [ "$files" = "$(echo "$expected_files" | LC_ALL=C sort)" ]; then
    pass "dpkg -L: $(echo "$files" | tr '\n' ' ')"
else
    fail "dpkg -L lists other files:"
    diff <(echo "$expected_files" | LC_ALL=C sort) <(echo "$files") | sed 's/^/    /'
fi

# The libraries come from dpkg-shlibdeps, the font from the package's own list.
depends=$(dpkg-query -W -f='${Depends}' tivorra)
note "Depends: $depends"
depended=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
for needed in fonts-liberation2 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libx11-6 libstdc++6 libc6; do
    echo "$depended" | grep -qxF "$needed" || fail "Depends lacks $needed"
done
# The screensaver daemon is a suggestion: the program stands alone without it.
suggests=$(dpkg-query -W -f='${Suggests}' tivorra)
if echo "$suggests" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -qxF xscreensaver &&
    ! echo "$depended" | grep -qxF xscreensaver; then
    pass "Suggests: $suggests (not a dependency)"
else
    fail "xscreensaver not suggested, or depended on: Suggests '$suggests'"
fi
if [ "$(readlink -f /usr/libexec/xscreensaver/tivorra)" = /usr/bin/tivorra ]; then
    pass "/usr/libexec/xscreensaver/tivorra leads to /usr/bin/tivorra"
else
    fail "/usr/libexec/xscreensaver/tivorra: $(ls -l /usr/libexec/xscreensaver/tivorra 2>&1)"
fi
if command -v xmllint >/dev/null && xmllint --noout /usr/share/xscreensaver/config/tivorra.xml; then
    pass "installed settings description is well-formed"
else
    fail "installed settings description: $(xmllint --noout /usr/share/xscreensaver/config/tivorra.xml 2>&1)"
fi
section=$(dpkg-query -W -f='${Section}' tivorra)
[ "$section" = games ] || fail "section is '$section', not games"
if report=$(desktop-file-validate /usr/share/applications/tivorra.desktop 2>&1) && [ -z "$report" ]; then
    pass "installed desktop entry is valid"
else
    fail "desktop-file-validate: $report"
fi

found=$(command -v tivorra)
if [ "$found" = /usr/bin/tivorra ]; then pass "tivorra on PATH is $found"; else fail "tivorra on PATH: '$found'"; fi

# Run it by its name, as a user's menu or shell would.
TIVORRA=tivorra
start_running_program
expect_escape_ends_with_0
if [ -s "$WORK/program.out.log" ] || [ -s "$WORK/program.err.log" ]; then
    fail "the program wrote output: $(head -c 400 "$WORK/program.out.log" "$WORK/program.err.log")"
else
    pass "no output on stdout or stderr"
fi

# The real screensaver daemon, where it is installed, finds the program by its
# name in its own directory of programs and runs it in its window.
if command -v xscreensaver >/dev/null; then
    if bash "$(dirname "$0")/daemon_e2e.sh" tivorra "$WORK/daemon" >"$WORK/daemon.log" 2>&1; then
        pass "the screensaver daemon runs the installed tivorra ($(grep -c 'ok:' "$WORK/daemon.log") checks)"
    else
        sed 's/^/    /' "$WORK/daemon.log"
        fail "the screensaver daemon with the installed tivorra"
    fi
else
    note "no screensaver daemon installed: its run of the package is left out"
fi

if remove_package; then
    if dpkg-query -W -f='${Status}' tivorra 2>/dev/null | grep -q "ok installed" || [ -e /usr/bin/tivorra ]; then
        fail "tivorra is still installed after apt-get remove"
    else
        pass "apt-get removed it"
    fi
else
    cat "$WORK/remove.log"
    fail "apt-get remove tivorra"
fi

finish
