#!/bin/bash
# Installs a build tree into a scratch prefix and checks what a desktop gets:
# exactly the program, its desktop entry, three icons and the manual page, each
# valid under the tool that desktops and Debian judge it with.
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
for tool in desktop-file-validate mandoc man convert identify sha256sum; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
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
share/applications/tivorra.desktop
share/icons/hicolor/128x128/apps/tivorra.png
share/icons/hicolor/256x256/apps/tivorra.png
share/icons/hicolor/48x48/apps/tivorra.png
share/man/man6/tivorra.6.gz"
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
for text in 'tivorra [planets]' 'DISPLAY' '1 to 20' '$14 gives 20' '%11' 'Escape' 'there are 15 slots'; do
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
