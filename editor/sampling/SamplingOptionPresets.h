#pragma once

/*  Sampling option presets: property files of the sampling keys in the
    "SamplingOptions" folder of the data folder. The options page lists and loads
    them; the editor's "Save Sampling Options" dialog writes them. Message thread.
*/

#include "host/sampling/HostSamplingOptions.h"

namespace samplingpresets
{
    /** The preset files of the folder: files only, not recursive, whose extension
        is ".xml" in any case, sorted by name ignoring case (the folder listing
        order is not stable). Empty when the folder is missing. */
    juce::Array<juce::File> list (const juce::File& folder);

    /** The name a preset is offered under: the file name up to its last dot, the
        whole name when it has no dot after its first character. */
    juce::String menuText (const juce::File& preset);

    /** Reads the preset into the options (name kept; values clamped by the
        reader; a key the file lacks takes its default). A file that cannot be
        read whole (missing, not a regular file, too large, damaged or hostile
        XML, too many keys) is refused with a message naming it, and the options
        stay as they were. */
    juce::Result load (const juce::File& preset, HostSamplingOptions& options);

    /** Writes the 21 sampling keys into the file through a temporary file; keys
        of an existing readable file that are not sampling keys stay, a file that
        cannot be read is replaced. Fails with a message when the file cannot be
        written. */
    juce::Result save (const HostSamplingOptions& options, const juce::File& preset);
}
