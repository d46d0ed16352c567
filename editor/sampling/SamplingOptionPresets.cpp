#include "editor/sampling/SamplingOptionPresets.h"

#include <juce_data_structures/juce_data_structures.h>

juce::Array<juce::File> samplingpresets::list (const juce::File& folder)
{
    juce::Array<juce::File> presets;

    if (! folder.isDirectory())
        return presets;

    // "*.xml" alone would miss "Strings.XML" on Linux, where wildcards match case.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.hasFileExtension (".xml"))
            presets.add (f);

    std::sort (presets.begin(), presets.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int order = a.getFileName().compareNatural (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });

    return presets;
}

juce::String samplingpresets::menuText (const juce::File& preset)
{
    const auto name = preset.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

void samplingpresets::load (const juce::File& preset, HostSamplingOptions& options)
{
    juce::PropertiesFile file (preset, juce::PropertiesFile::Options());
    options.read_properties (file);
}

juce::Result samplingpresets::save (const HostSamplingOptions& options, const juce::File& preset)
{
    // The file is read first, so that keys other programs put there stay.
    juce::PropertiesFile file (preset, juce::PropertiesFile::Options());
    options.write_properties (file);

    if (! file.save())
        return juce::Result::fail (juce::translate ("Cannot write the sampling options to") + " " + preset.getFullPathName());

    return juce::Result::ok();
}
