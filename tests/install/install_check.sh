#!/bin/bash
# Installs a build tree into a scratch prefix and checks what a desktop gets:
# exactly the program, its desktop entry, three icons, the manual page and, for
# the X screensaver daemon, a link to the program and its settings description,
# each valid under the tool that desktops and Debian judge it with (the
# description against the form of the daemon's own descriptions).
#   install_check.sh BUILD_DIR WORK_DIR
set -u
BUILD=${1:?usage: $0 BUILD_DIR WORK_DIR}
WORK=${2:?usage: $0 BUILD_DIR WORK_DIR}
SKIP_CODE=77
FAILURES=0
note() { echo "[install_check] $*"; }
pass() { note "ok: $*"; }
fail() {
    note "FAILED: $*"
    FAILURES=$((FAILURES + 1))
}

missing=""
for tool in desktop-file-validate mandoc man convert identify sha256sum xmllint; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
# The daemon's own settings descriptions (package xscreensaver), the form ours must have.
DAEMON_CONFIGS=(/usr/share/xscreensaver/config/*.xml)
[ -e "${DAEMON_CONFIGS[0]}" ] || missing="$missing /usr/share/xscreensaver/config/*.xml"

if [ -n "$missing" ]; then
    note "missing:$missing"
    if [ "${TIVORRA_E2E_REQUIRED:-0}" = 1 ]; then exit 1; fi
    exit "$SKIP_CODE"
fi

prefix="$WORK/prefix"
rm -rf "$prefix"
mkdir -p "$WORK"
if ! cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log"
    note "FAILED: cmake --install"
    exit 1
fi

# The whole installation, nothing more (no tests, tools, benchmarks or libraries).
expected="bin/tivorra
libexec/xscreensaver/tivorra
share/applications/tivorra.desktop
share/icons/hicolor/128x128/apps/tivorra.png
share/icons/hicolor/256x256/apps/tivorra.png
share/icons/hicolor/48x48/apps/tivorra.png
share/man/man6/tivorra.6.gz
share/xscreensaver/config/tivorra.xml"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" = "$(echo "$expected" | LC_ALL=C sort)" ]; then
    pass "installed files: $(echo "$installed" | tr '\n' ' ')"
else
    fail "installed files differ:"
    diff <(echo "$expected" | LC_ALL=C sort) <(echo "$installed") | sed 's/^/    /'
fi
if [ -x "$prefix/bin/tivorra" ] && cmp -s "$prefix/bin/tivorra" "$BUILD/tivorra"; then
    pass "bin/tivorra is the built program"
else
    fail "bin/tivorra is not the built program, or not executable"
fi

# The daemon's directory of programs holds a relative link, so the prefix can move.
link="$prefix/libexec/xscreensaver/tivorra"
if [ -L "$link" ] && [ "$(readlink "$link")" = ../../bin/tivorra ] && [ "$(readlink -f "$link")" = "$(readlink -f "$prefix/bin/tivorra")" ]; then
    pass "libexec/xscreensaver/tivorra links to ../../bin/tivorra"
else
    fail "libexec/xscreensaver/tivorra is not a link to ../../bin/tivorra: $(ls -l "$link" 2>&1)"
fi

# The settings description, in the daemon's own form: the XML declaration they
# all start with, the root element named after the program, and only elements
# and attributes that the daemon's descriptions use in the same place.
config="$prefix/share/xscreensaver/config/tivorra.xml"
xpath() { xmllint --xpath "$1" "$config" 2>/dev/null; }
declared_in_theirs() { [ "$(xmllint --xpath "count($1)" "${DAEMON_CONFIGS[@]}" 2>/dev/null | sort -nr | head -n 1)" -gt 0 ]; }
if report=$(xmllint --noout "$config" 2>&1) && [ -z "$report" ]; then
    pass "tivorra.xml is well-formed"
else
    fail "xmllint: $report"
fi
their_declaration=$(head -n 1 "${DAEMON_CONFIGS[0]}")
if [ "$(head -n 1 "$config")" = "$their_declaration" ] && LC_ALL=C grep -q '^[[:print:][:space:]]*$' "$config" &&
    ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$config"; then
    pass "tivorra.xml starts as theirs do ($their_declaration), ASCII only"
else
    fail "tivorra.xml: first line '$(head -n 1 "$config")', theirs '$their_declaration', or not ASCII"
fi
[ "$(xpath 'string(/screensaver/@name)')" = tivorra ] || fail "tivorra.xml: screensaver name is not tivorra"
[ "$(xpath 'string(/screensaver/@_label)')" = Tivorra ] || fail "tivorra.xml: no label Tivorra"
for element in $(xpath '/screensaver/*' | grep -o '^<[a-z_-]*' | tr -d '<' | sort -u); do
    declared_in_theirs "/screensaver/$element" || fail "tivorra.xml: <$element> is not in the daemon's descriptions"
done
slider='/screensaver/number[@type="slider"]'
for attribute in $(xpath "$slider/@*" | grep -o '[a-z_-]*=' | tr -d '='); do
    declared_in_theirs "//number[@type=\"slider\"]/@$attribute" ||
        fail "tivorra.xml: slider attribute $attribute is not in the daemon's descriptions"
done
# The slider gives the planet count, 1 to 20, 15 by default, as "--planets N"
# (the daemon's settings dialog refuses arguments that are not switches).
slider_values="$(xpath "string($slider/@id)") $(xpath "string($slider/@arg)") $(xpath "string($slider/@low)") $(xpath "string($slider/@high)") $(xpath "string($slider/@default)")"
if [ "$(xpath "count(/screensaver/number)")" = 1 ] && [ "$slider_values" = "planets --planets % 1 20 15" ] &&
    [ "$(xpath "count(/screensaver/command)")" = 0 ]; then
    pass "one slider: planets, argument --planets %, 1 to 20, default 15; no other arguments"
else
    fail "tivorra.xml slider: '$slider_values', $(xpath "count(/screensaver/number)") number(s), $(xpath "count(/screensaver/command)") command(s)"
fi
description=$(xpath 'string(/screensaver/_description)' | sed '/^ *$/d')
if [ "$(echo "$description" | wc -l)" = 1 ] && [ ${#description} -ge 20 ]; then
    pass "one-line description: $description"
else
    fail "tivorra.xml description is not one line: '$description'"
fi

desktop="$prefix/share/applications/tivorra.desktop"
if report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ]; then
    pass "desktop-file-validate: clean"
else
    fail "desktop-file-validate: $report"
fi
for line in Type=Application Name=tivorra Exec=tivorra Icon=tivorra Terminal=false "Categories=Game;Simulation;"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done

page="$WORK/tivorra.6"
if ! zcat "$prefix/share/man/man6/tivorra.6.gz" >"$page" 2>/dev/null; then
    fail "manual page is not gzip"
fi
if report=$(mandoc -T lint -W warning "$page" 2>&1) && [ -z "$report" ]; then
    pass "mandoc -T lint: clean"
else
    fail "mandoc -T lint: $report"
fi
rendered="$WORK/tivorra.6.txt"
if warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man6/tivorra.6.gz" 2>&1 >"$rendered") &&
    [ -z "$warnings" ]; then
    pass "man --warnings: clean"
else
    fail "man --warnings: $warnings"
fi
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$heading" "$rendered" || fail "manual page has no $heading section"
done
for text in 'tivorra [planets]' 'DISPLAY' '1 to 20' '$14 gives 20' '%11' 'Escape' 'there are 15 slots' \
    'XSCREENSAVER_WINDOW' 'panel are not drawn' '/usr/libexec/xscreensaver/tivorra' \
    '/usr/share/xscreensaver/config/tivorra.xml' 'SIGTERM'; do
    grep -qF "$text" <(tr -s ' \n' ' ' <"$rendered") || fail "manual page does not say '$text'"
done

# Icons: the sun of seed 5, RGBA on transparency; the hashes pin the pixels.
declare -A icon_hash=(
    [48]=8f336ef65df4833e21481f245e239e5c50bb59717722eedf4f5d025103360c83
    [128]=5ab670c2be777302e236fce24e59f92517e8f490b37cd6b5efcff2c525756a96
    [256]=22a580b48e3d7da0501e39eb4683a0db39c090e5f5038bfd3240a2ea3c7d8458
)
for size in 48 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tivorra.png"
    centre=$((size / 2))
    shape=$(identify -format '%w %h %[channels]' "$icon" 2>&1)
    corner=$(convert "$icon" -format '%[pixel:p{0,0}]' info: 2>&1)
    middle=$(convert "$icon" -format "%[fx:int(255*p{$centre,$centre}.a)]" info: 2>&1)
    hash=$(convert "$icon" rgba:- | sha256sum | cut -d' ' -f1)
    if [ "$shape" = "$size $size srgba" ] && [ "$corner" = "srgba(0,0,0,0)" ] && [ "$middle" = 255 ] &&
        [ "$hash" = "${icon_hash[$size]}" ]; then
        pass "icon ${size}x${size}: RGBA, transparent corner, opaque centre, pixels as pinned"
    else
        fail "icon ${size}x${size}: '$shape', corner '$corner', centre alpha '$middle', pixels $hash"
    fi
done

if [ "$FAILURES" -gt 0 ]; then
    note "$FAILURES check(s) failed; the installation is in $prefix"
    exit 1
fi
note "all checks passed"
