#include "editor/sampling/SamplingOptionPresets.h"
#include "files/PropertiesXml.h"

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

namespace
{
    juce::PropertySet toPropertySet (const juce::StringPairArray& values)
    {
        juce::PropertySet set;

        for (int i = 0; i < values.size(); ++i)
            set.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

        return set;
    }
}

juce::Result samplingpresets::load (const juce::File& preset, HostSamplingOptions& options)
{
    // A preset may come from anywhere: read through the same guarded reader as
    // the themes and the settings, and taken only when it was read whole.
    juce::StringPairArray values;
    const auto read = propertiesxml::readFile (preset, values);

    if (read.failed())
        return juce::Result::fail (juce::translate ("Cannot read the sampling options preset") + " "
                                     + preset.getFullPathName() + " (" + read.getErrorMessage() + ")");

    auto loaded = options;
    loaded.read_properties (toPropertySet (values));
    options = loaded;
    return juce::Result::ok();
}

juce::Result samplingpresets::save (const HostSamplingOptions& options, const juce::File& preset)
{
    // The file is read first, so that keys other programs put there stay; one that
    // cannot be read is replaced whole.
    juce::StringPairArray kept;

    if (propertiesxml::readFile (preset, kept).failed())
        kept.clear();

    auto set = toPropertySet (kept);
    options.write_properties (set);

    if (propertiesxml::writeFile (preset, set.getAllProperties()).failed())
        return juce::Result::fail (juce::translate ("Cannot write the sampling options to") + " " + preset.getFullPathName());

    return juce::Result::ok();
}
