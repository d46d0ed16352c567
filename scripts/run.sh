#!/usr/bin/env bash
# Builds the plug-ins, installs them for the current user and renders a short
# phrase through the installed VST3 in the test host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

vst3_dir="$HOME/.vst3"
vst2_dir="$HOME/.vst"
mkdir -p "$vst3_dir" "$vst2_dir"
rm -rf "$vst3_dir/Zorna64.vst3"
cp -r build/Zorna_artefacts/Release/VST3/Zorna64.vst3 "$vst3_dir/"
cp build/Zorna_artefacts/Release/VST/Zorna64.so "$vst2_dir/"
cp build/Zorna_artefacts/Release/VST/Zorna64.vstxml "$vst2_dir/"
echo "Installed $vst3_dir/Zorna64.vst3 and $vst2_dir/Zorna64.so"

scripts/demo.sh "$vst3_dir/Zorna64.vst3"

# The widget gallery: the widgets built so far in each theme, next to the demo WAV.
# It paints offscreen but needs an X display; without one it gets a virtual one.
gallery="$PWD/build/demo/zorna-widgets.png"
display_wrapper=()
[ -z "${DISPLAY:-}" ] && display_wrapper=(xvfb-run -a)
"${display_wrapper[@]}" build/bench/zorna_widget_gallery --out "$gallery" >/dev/null
echo "Painted the widgets in each theme to $gallery"
