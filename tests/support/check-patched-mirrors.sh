#!/usr/bin/env bash
# The patched framework mirrors are written only when their content changes: a
# second configure leaves the build with nothing to do (every configure used to
# rewrite the patched files, and the framework modules were compiled again), and
# the patches are in place.
#
#   check-patched-mirrors.sh <source root>
set -euo pipefail
root="$(cd "${1:?usage: $0 <source root>}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

configure() {
    cmake -S "$root/tests/support/patchedmirrors" -B "$work" -G Ninja -DZORNA_SOURCE_DIR="$root" >/dev/null
}

configure
ninja -C "$work" >/dev/null
configure

for patched in juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp:"Zorna: the size field comes from outside" \
               juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp:"unregisterHandlerForRunLoop (loop)" \
               juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp:"deleteEditor (false);" \
               juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp:"editorSizeUntold = true" \
               modules/juce_graphics/native/juce_freetype_Fonts.cpp:"knownFaces()" \
               modules/juce_audio_processors/format_types/juce_VSTPluginFormat.cpp:"xFree (childWindows)" \
               modules/juce_audio_processors/format_types/juce_VST3PluginFormat.cpp:"return \"i386\";" \
               modules/juce_audio_processors/format_types/juce_VST3PluginFormat.cpp:"void serveHostedRunLoopHere()" \
               modules/juce_events/native/juce_linux_Messaging.cpp:"if (isStillRegistered (fn))" \
               modules/juce_gui_basics/windows/juce_ComponentPeer.cpp:"a component that took the keys after the window lost them" \
               juce_audio_plugin_client/utility/juce_LinuxMessageThread.h:"Zorna" \
               juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp:"modules/juce_audio_processors/utilities/juce_FlagCache.h" \
               modules/juce_audio_processors/utilities/juce_FlagCache.h:"load (std::memory_order_relaxed) == 0" \
               modules/juce_events/native/juce_linux_Messaging.cpp:"dispatchBufferedInput();" \
               modules/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp:"setLinuxEventLoopBufferedInputCheck (X11Symbols" \
               modules/juce_gui_basics/native/x11/juce_linux_X11_DragAndDrop.cpp:"xFlush (getDisplay())" \
               modules/juce_gui_basics/native/juce_linux_Windowing.cpp:"wasImageNull && peer.parentWindow == 0" \
               modules/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp:"bool isEmbeddedInForegroundProcess (Component* c)" \
               modules/juce_gui_basics/juce_gui_basics.cpp:"! (JUCE_WINDOWS || JUCE_LINUX || JUCE_BSD)" \
               modules/juce_gui_basics/menus/juce_PopupMenu.cpp:"isEmbeddedInForegroundProcess (componentAttachedTo)"; do
    file="$work/juce-patches/${patched%%:*}"
    if ! grep -qF "${patched#*:}" "$file"; then
        echo "not patched: $file" >&2
        exit 1
    fi
done
if grep -qF '/usr/bin/gsettings").existsAsFile()' "$work/juce-patches/modules/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp"; then
    echo "not patched: juce_linux_XWindowSystem.cpp" >&2
    exit 1
fi

# The build after it: the globs are checked again, and nothing else runs (a dry
# run cannot tell, since it cannot check the globs).
stamp="$work/mirrors.stamp"
before="$(stat -c %y "$stamp")"
plan="$(ninja -C "$work" -d explain 2>&1)"
if [ "$(stat -c %y "$stamp")" != "$before" ]; then
    echo "a second configure left work for the build:" >&2
    echo "$plan" | grep -v "^ninja explain: .*VerifyGlobs\|verify_globs" | head -40 >&2
    exit 1
fi
echo "a second configure of the patched mirrors leaves nothing to rebuild"
