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
    fonts-font-awesome fonts-liberation2 fonts-texgyre fonts-lato fonts-roboto-unhinted
    timgm6mb-soundfont      # a real SoundFont the import tests read (never shipped)
    xvfb xauth xdotool openbox     # real windows: keys and mouse from outside, a window manager where focus matters
    dpf-plugins-vst dragonfly-reverb-vst   # real VST2 plug-ins the hosting tests and the demo load (never shipped)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
