#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the fonts need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source juce-tools fst-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    liblua5.1-0-dev lua-bitop-dev catch2
    zip python3
    strace      # the first-window test traces the files and programs the editor opens
    fonts-font-awesome fonts-liberation2 fonts-texgyre fonts-lato fonts-roboto-unhinted
    timgm6mb-soundfont      # a real SoundFont the import tests read (never shipped)
    xvfb xauth xdotool openbox x11-xkb-utils     # real windows (setxkbmap switches the keyboard layout): keys and mouse from outside, a window manager where focus matters
    dpf-plugins-vst dragonfly-reverb-vst   # real VST2 plug-ins the hosting tests and the demo load (never shipped)
)

# The i386 pair (scripts/build-i386.sh): the multilib compiler and the i386
# development packages of every library the plug-ins, the scanner and the test host link.
i386_packages=(
    g++-multilib
    libflac-dev:i386 libvorbis-dev:i386 libogg-dev:i386 zlib1g-dev:i386 libpng-dev:i386 libjpeg-dev:i386
    libasound2-dev:i386 libfreetype-dev:i386 liblua5.1-0-dev:i386
    libx11-dev:i386 libxtst-dev:i386 libxrandr-dev:i386 libxinerama-dev:i386 libxcursor-dev:i386
    libxext-dev:i386 libxcomposite-dev:i386
)
packages+=("${i386_packages[@]}")

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# The i386 packages come from Debian's multiarch archive: the architecture is
# added once (its packages are then missing, so the lists are read again below).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
