#!/bin/bash
# Installs with apt whatever is missing of what tivorra needs to build and run;
# with --tests also what the tests need (Xvfb and the X tools, clang for
# fuzzing, the install checks) and the headers tools/ builds its helpers
# with, with --pictures what scripts/make-screenshots.sh needs (ImageMagick).
# Runs as root or through sudo.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libpixman-1-dev fonts-liberation2
          libgtest-dev libbenchmark-dev libstb-dev libx11-dev libxcb1-dev libxext-dev libxrandr-dev)
if [ "${1:-}" = "--tests" ]; then
    packages+=(xvfb xdotool imagemagick x11-utils libgl1-mesa-dri desktop-file-utils mandoc man-db xauth clang libclang-rt-14-dev
              xscreensaver x11-xserver-utils libxml2-utils openbox fluxbox tint2 i3-wm xserver-xorg-core
              xserver-xorg-video-dummy gdb libxdamage-dev python3)
elif [ "${1:-}" = "--pictures" ]; then
    packages+=(imagemagick)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything needed is installed"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
