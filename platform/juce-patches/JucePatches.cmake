# The VST2 and VST3 wrappers are compiled from a mirror of the framework's plug-in
# client folder in the build tree, in which juce_LinuxMessageThread.h is replaced by
# our copy (see its header: the plug-in's message thread no longer opens the X
# display at load). The wrappers include that header by a relative path, so the
# mirror holds the whole folder; only the plug-in targets use it.
#
# The VST3 wrapper's state reading is patched in the mirror as well: the framework
# trusts the size field of the "JUCEPrivateData" trailer it appends to a state, so
# a damaged state whose field claims more than the state holds made it read far
# outside the host's data. The patched wrapper ignores such a trailer and reads
# the state without it (our own reader finds the bank in front of it).
#
# The VST2 wrapper's editor is patched too (see below).
function(zorna_use_patched_plugin_client)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client")
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches")
    set(mirror "${mirror_root}/juce_audio_plugin_client")

    # The patched files are left out of the copy: they are written only when their
    # text changes, so a new configuration rebuilds nothing.
    file(COPY "${original}" DESTINATION "${mirror_root}"
         PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE
         PATTERN "juce_VST_Wrapper.cpp" EXCLUDE
         PATTERN "juce_LinuxMessageThread.h" EXCLUDE)
    zorna_patch_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_LinuxMessageThread.h"
                     "${mirror}/utility/juce_LinuxMessageThread.h")
    zorna_patch_vst3_state_reading("${original}/VST3/juce_VST3_Wrapper.cpp" "${mirror}/VST3/juce_VST3_Wrapper.cpp")

    # On Linux the VST2 wrapper's editor holds the host-driven event loop: while an
    # editor exists, the host's thread is the plug-in's message thread, and when the
    # last holder lets go, the wrapper's own message thread starts again. The
    # framework's editor let go of it as a member, before its window left the
    # desktop, so the wrapper's thread repainted a window that the host's thread was
    # destroying. That happened whenever the editor went outside a call of the host:
    # when the host closed it with a dialog open, the framework put its deletion off
    # until its next timer tick, which never came once the host had stopped calling
    # for idle time, and the editor went with the plug-in instead. Now the window
    # leaves the desktop while the loop is still held, and the editor goes at once
    # when the host closes it: our dialogs run no modal loop, so nothing of the
    # editor is on the stack, and its dialogs go with it.
    zorna_patch_file("${original}/VST/juce_VST_Wrapper.cpp" "${mirror}/VST/juce_VST_Wrapper.cpp"
        "            deleteAllChildren(); // note that we can't use a std::unique_ptr because the editor may\n                                 // have been transferred to another parent which takes over ownership.\n        }"
        "            deleteAllChildren(); // note that we can't use a std::unique_ptr because the editor may\n                                 // have been transferred to another parent which takes over ownership.\n\n           #if JUCE_LINUX || JUCE_BSD\n            // Zorna: off the desktop while hostEventLoop still holds the message thread.\n            removeFromDesktop();\n           #endif\n        }"
        "       #endif\n\n        deleteEditor (true);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData"
        "       #endif\n\n        deleteEditor (false);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData")

    foreach(kind VST VST3)
        get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${mirror}/")
        set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()

# Two framework modules are compiled from mirrors in the build tree with small
# edits (see zorna_use_patched_modules).
#
# Writes `target` as `source` with each OLD text that follows replaced by the NEW
# text after it (none: a plain copy). Configuration stops when an OLD text is not
# in the source (the framework's text is not the one the patch was made for). The
# target is written only when its text changes, so a new configuration leaves the
# build's files, and what was compiled from them, alone.
function(zorna_patch_file source target)
    file(READ "${source}" text)
    math(EXPR last "${ARGC} - 1")

    if(ARGC GREATER 2)
        # ARGV<n> keeps each text whole (the framework's texts hold semicolons).
        foreach(i RANGE 2 ${last} 2)
            math(EXPR j "${i} + 1")

            if(j GREATER last)
                message(FATAL_ERROR "juce-patches: ${target}: a text to replace without its replacement")
            endif()

            set(old "${ARGV${i}}")
            string(FIND "${text}" "${old}" found)

            if(found EQUAL -1)
                message(FATAL_ERROR "juce-patches: text not found in ${source}: ${old}")
            endif()

            string(REPLACE "${old}" "${ARGV${j}}" text "${text}")
        endforeach()
    endif()

    set(current "")

    if(EXISTS "${target}")
        file(READ "${target}" current)
    endif()

    if(NOT "${current}" STREQUAL "${text}")
        file(WRITE "${target}" "${text}")
    endif()
endfunction()

# Mirrors a framework module in the build tree, all but the files named (paths
# inside the module), which the caller writes with zorna_patch_file. Files the
# framework does not change keep their time stamps and are not copied again.
function(zorna_mirror_module module)
    get_target_property(module_path ${module} INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/${module}")
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches/modules")
    set(excluded)

    foreach(patched ${ARGN})
        list(APPEND excluded REGEX "/${patched}$" EXCLUDE)
    endforeach()

    file(COPY "${original}" DESTINATION "${mirror_root}" ${excluded})
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${original}/" "${mirror_root}/${module}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
    set(ZORNA_MODULE_ORIGINAL "${original}" PARENT_SCOPE)
    set(ZORNA_MIRRORED_MODULE "${mirror_root}/${module}" PARENT_SCOPE)
endfunction()

#   juce_graphics: the system's fonts are scanned when a face is first looked up
#     by name, not when the first face is made from memory. Every face the editor
#     draws is embedded, so the first window opens no font file of the system.
#   juce_gui_basics: no gsettings or dconf child process is started for the
#     display scale or the dark-mode setting: the X settings and the display's
#     resolution answer, as they do where those programs are missing.
function(zorna_use_patched_modules)
    set(fonts "native/juce_freetype_Fonts.cpp")
    zorna_mirror_module(juce_graphics "${fonts}")
    zorna_patch_file("${ZORNA_MODULE_ORIGINAL}/${fonts}" "${ZORNA_MIRRORED_MODULE}/${fonts}"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n        scanFontPaths (getDefaultFontDirectories());\n    }"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n    }"
        "for (auto* face : faces)"
        "for (auto* face : knownFaces())"
        "    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n"
        "    // The system's fonts, scanned on the first look-up by name.\n    const OwnedArray<KnownTypeface>& knownFaces() const\n    {\n        if (! defaultFontsScanned)\n        {\n            defaultFontsScanned = true;\n            const_cast<FTTypefaceList*> (this)->scanFontPaths (getDefaultFontDirectories());\n        }\n\n        return faces;\n    }\n\n    mutable bool defaultFontsScanned = false;\n\n    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n")

    set(x11 "native/x11/juce_linux_XWindowSystem.cpp")
    zorna_mirror_module(juce_gui_basics "${x11}")
    zorna_patch_file("${ZORNA_MODULE_ORIGINAL}/${x11}" "${ZORNA_MIRRORED_MODULE}/${x11}"
        "File (\"/usr/bin/dconf\").existsAsFile()" "false"
        "File (\"/usr/bin/gsettings\").existsAsFile()" "false")
endfunction()

# Writes the VST3 wrapper with its trailer size check.
function(zorna_patch_vst3_state_reading source target)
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
    zorna_patch_file("${source}" "${target}" "${unchecked}" "${checked}")
endfunction()
