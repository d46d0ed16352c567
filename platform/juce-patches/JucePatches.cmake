# The VST2 and VST3 wrappers are compiled from a mirror of the framework's plug-in
# client folder in the build tree, in which juce_LinuxMessageThread.h is replaced by
# our copy (see its header: the plug-in's message thread no longer opens the X
# display at load). The wrappers include that header by a relative path, so the
# mirror holds the whole folder; only the plug-in targets use it.
#
# The VST2 wrapper deletes an editor the host closes at once (see below), and the
# VST3 wrapper's state reading is patched in the mirror as well: the framework
# trusts the size field of the "JUCEPrivateData" trailer it appends to a state, so
# a damaged state whose field claims more than the state holds made it read far
# outside the host's data. The patched wrapper ignores such a trailer and reads
# the state without it (our own reader finds the bank in front of it).
function(zorna_use_patched_plugin_client)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client")
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches")
    set(mirror "${mirror_root}/juce_audio_plugin_client")

    file(COPY "${original}" DESTINATION "${mirror_root}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
    zorna_patch_vst3_state_reading("${original}/VST3/juce_VST3_Wrapper.cpp" "${mirror}/VST3/juce_VST3_Wrapper.cpp")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_LinuxMessageThread.h"
                   "${mirror}/utility/juce_LinuxMessageThread.h" COPYONLY)

    # The VST2 wrapper put off deleting an editor that a host closed while one of its
    # dialogs was open, until its next timer tick: by then the host had destroyed the
    # window the editor lived in, and its repaint crashed the host. Our dialogs run no
    # modal loop, so nothing of the editor is on the stack: it goes at once, and its
    # dialogs with it.
    zorna_patch_module_text("${mirror}/VST/juce_VST_Wrapper.cpp"
        "       #endif\n\n        deleteEditor (true);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData"
        "       #endif\n\n        deleteEditor (false);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData")

    foreach(kind VST VST3)
        get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${mirror}/")
        set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()

# Two framework modules are compiled from mirrors in the build tree with small
# edits, each a text replacement checked here (configuration stops when the
# framework's text differs):
#   juce_graphics: the system's fonts are scanned when a face is first looked up
#     by name, not when the first face is made from memory. Every face the editor
#     draws is embedded, so the first window opens no font file of the system.
#   juce_gui_basics: no gsettings or dconf child process is started for the
#     display scale or the dark-mode setting: the X settings and the display's
#     resolution answer, as they do where those programs are missing.
function(zorna_patch_module_text file old new)
    file(READ "${file}" text)
    string(FIND "${text}" "${old}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "juce-patches: text not found in ${file}: ${old}")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

function(zorna_mirror_module module)
    get_target_property(module_path ${module} INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/${module}")
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches/modules")
    file(REMOVE_RECURSE "${mirror_root}/${module}")
    file(COPY "${original}" DESTINATION "${mirror_root}")
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${original}/" "${mirror_root}/${module}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
    set(ZORNA_MIRRORED_MODULE "${mirror_root}/${module}" PARENT_SCOPE)
endfunction()

function(zorna_use_patched_modules)
    zorna_mirror_module(juce_graphics)
    set(fonts "${ZORNA_MIRRORED_MODULE}/native/juce_freetype_Fonts.cpp")
    zorna_patch_module_text("${fonts}"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n        scanFontPaths (getDefaultFontDirectories());\n    }"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n    }")
    zorna_patch_module_text("${fonts}" "for (auto* face : faces)" "for (auto* face : knownFaces())")
    zorna_patch_module_text("${fonts}"
        "    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n"
        "    // The system's fonts, scanned on the first look-up by name.\n    const OwnedArray<KnownTypeface>& knownFaces() const\n    {\n        if (! defaultFontsScanned)\n        {\n            defaultFontsScanned = true;\n            const_cast<FTTypefaceList*> (this)->scanFontPaths (getDefaultFontDirectories());\n        }\n\n        return faces;\n    }\n\n    mutable bool defaultFontsScanned = false;\n\n    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n")

    zorna_mirror_module(juce_gui_basics)
    set(x11 "${ZORNA_MIRRORED_MODULE}/native/x11/juce_linux_XWindowSystem.cpp")
    zorna_patch_module_text("${x11}" "File (\"/usr/bin/dconf\").existsAsFile()" "false")
    zorna_patch_module_text("${x11}" "File (\"/usr/bin/gsettings\").existsAsFile()" "false")
endfunction()

# Writes the VST3 wrapper with its trailer size check; stops the configure when the
# framework's text is not the one the patch was made for.
function(zorna_patch_vst3_state_reading source target)
    file(READ "${source}" text)
    set(unchecked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    set(checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Zorna: the size field comes from outside. A trailer that does not
                // fit the state (its private data, the size field, the identifier and
                // the eight bytes in front of them) is ignored, and the state is read
                // as it is.
                const auto trailerOverhead = (uint64) jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerOverhead && privateDataSize <= size - trailerOverhead
                     && privateDataSize <= (uint64) std::numeric_limits<int>::max())
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])
    string(FIND "${text}" "${unchecked}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "juce_VST3_Wrapper.cpp: the state reading to patch was not found")
    endif()
    string(REPLACE "${unchecked}" "${checked}" text "${text}")
    file(WRITE "${CMAKE_BINARY_DIR}/juce-patches/juce_VST3_Wrapper.cpp.in" "${text}")
    configure_file("${CMAKE_BINARY_DIR}/juce-patches/juce_VST3_Wrapper.cpp.in" "${target}" COPYONLY)
endfunction()
