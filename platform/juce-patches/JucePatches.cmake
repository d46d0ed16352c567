# The VST2 and VST3 wrappers are compiled from a mirror of the framework's plug-in
# client folder in the build tree, in which juce_LinuxMessageThread.h is replaced by
# our copy (see its header: the plug-in's message thread no longer opens the X
# display at load). The wrappers include that header by a relative path, so the
# mirror holds the whole folder; only the plug-in targets use it.
function(zorna_use_patched_plugin_client)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client")
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches")
    set(mirror "${mirror_root}/juce_audio_plugin_client")

    file(COPY "${original}" DESTINATION "${mirror_root}")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_LinuxMessageThread.h"
                   "${mirror}/utility/juce_LinuxMessageThread.h" COPYONLY)

    foreach(kind VST VST3)
        get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${mirror}/")
        set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()
