#!/usr/bin/env bash
# Builds the plug-ins, installs them for the current user, renders a short phrase
# through the installed VST3 in the test host and pictures its editor.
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
cp build/Zorna_artefacts/Release/VST/zorna_plugin_scanner "$vst2_dir/"   # tries plug-ins before Zorna hosts them
echo "Installed $vst3_dir/Zorna64.vst3 and $vst2_dir/Zorna64.so"
scripts/install-themes.sh resources/themes

scripts/demo.sh "$vst3_dir/Zorna64.vst3"

# The same phrase played by a hosted Debian instrument (Kars) through a hosted
# effect (MVerb), inside the processor's plug-in host.
hosted_wav="$PWD/build/demo/zorna-hosted-demo.wav"
kars=/usr/lib/vst/Kars-vst.so
mverb=/usr/lib/vst/MVerb-vst.so
if [ -f "$kars" ] && [ -f "$mverb" ]; then
    build/bench/zorna_hosted_phrase --instrument "$kars" --effect "$mverb" \
        --scanner build/host/scanner/zorna_plugin_scanner --midi build/demo/phrase.txt \
        --render 336000 --out "$hosted_wav" >/dev/null
    echo "Rendered the phrase through the hosted Kars and MVerb to $hosted_wav"
else
    echo "Kars and MVerb (Debian's dpf-plugins-vst) are not installed: no hosted demo phrase"
fi

# A hosted instrument sampled into a program of zones (every third key), then the
# phrase played by that program on Zorna's own voices, without the plug-in:
# Debian's Kars where installed, else the tests' fixture sine instrument.
sampled_wav="$PWD/build/demo/zorna-sampled-demo.wav"
if [ -f "$kars" ]; then
    sampled_from="$kars"
    sampled_name="Debian's Kars"
else
    sampled_from=build/tests/support/fixtureplugins/ZornaTestSine_artefacts/Release/VST/ZornaTestSine.so
    sampled_name="the tests' fixture sine instrument"
fi
build/bench/zorna_hosted_phrase --instrument "$sampled_from" --sample 3 \
    --scanner build/host/scanner/zorna_plugin_scanner --midi build/demo/phrase.txt \
    --render 336000 --out "$sampled_wav" >/dev/null
echo "Sampled $sampled_name into a program and rendered the phrase with it to $sampled_wav"

# The widget gallery: the widgets built so far in each theme, next to the demo WAV.
# It paints offscreen but needs an X display; without one it gets a virtual one.
gallery="$PWD/build/demo/zorna-widgets.png"
display_wrapper=()
[ -z "${DISPLAY:-}" ] && display_wrapper=(xvfb-run -a)
"${display_wrapper[@]}" build/bench/zorna_widget_gallery --out "$gallery" >/dev/null
echo "Painted the widgets in each theme to $gallery"

# The editor with the demo program, opened by the test host in a real window and
# read back from the screen, so the window must fit on it: a virtual screen is made
# large enough when there is no display.
editor_png="$PWD/build/demo/zorna-editor.png"
editor_display=()
[ -z "${DISPLAY:-}" ] && editor_display=(xvfb-run -a -s "-screen 0 1920x1080x24")
"${editor_display[@]}" build/testhost/zorna_testhost_artefacts/Release/zorna_testhost "$vst3_dir/Zorna64.vst3" \
    --load-state build/demo/demo.state --editor --screenshot "$editor_png" >/dev/null
echo "Pictured the editor with the demo program in $editor_png"

# The effects page (after the EFFECTS "EDIT") and the first macro's editor (the
# MACRO panel, then its "EDIT"), clicked in the real window at scale 1.
effects_png="$PWD/build/demo/zorna-effects-page.png"
"${editor_display[@]}" build/testhost/zorna_testhost_artefacts/Release/zorna_testhost "$vst3_dir/Zorna64.vst3" \
    --load-state build/demo/demo.state --editor --click 465,459 --screenshot "$effects_png" >/dev/null
echo "Pictured the effects page with the demo program in $effects_png"
macro_png="$PWD/build/demo/zorna-macro-editor.png"
"${editor_display[@]}" build/testhost/zorna_testhost_artefacts/Release/zorna_testhost "$vst3_dir/Zorna64.vst3" \
    --load-state build/demo/demo.state --editor --click 845,21 --click 564,178 --screenshot "$macro_png" >/dev/null
echo "Pictured the first macro's editor in $macro_png"

# The same program in the sample editor, docked in the editor (unless the user's
# settings open it in a window of its own): the loop, four slices and a selection.
sample_editor_png="$PWD/build/demo/zorna-sample-editor.png"
build/bench/zorna_make_state --out build/demo/sample-editor.state --sample-editor >/dev/null
"${editor_display[@]}" build/testhost/zorna_testhost_artefacts/Release/zorna_testhost "$vst3_dir/Zorna64.vst3" \
    --load-state build/demo/sample-editor.state --editor --screenshot "$sample_editor_png" >/dev/null
echo "Pictured the sample editor with the demo zone in $sample_editor_png"
