#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace testhost
{

// Finds the plug-in in a file and creates instances of it, as a host's plug-in list would.
class PluginLoader
{
public:
    PluginLoader();

    // Scans the file once; fails when no format recognises it or it holds no plug-in.
    juce::Result describe (const juce::File& file);

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    const juce::PluginDescription& getDescription() const noexcept  { return description; }
    bool isVst2() const;
    bool isVst3() const;

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;

    JUCE_DECLARE_NON_COPYABLE (PluginLoader)
};

// The host-side operations on one loaded instance that do not render.
class PluginSession
{
public:
    PluginSession (juce::AudioPluginInstance& instanceToUse, const PluginLoader& loaderUsed)
        : instance (instanceToUse), loader (loaderUsed) {}

    void printSummary() const;
    void printBuses() const;
    void printParameters() const;

    // Prints "layout: <request> accepted|refused". Fails only for requests the
    // plug-in or its format cannot be asked (a usage error).
    juce::Result requestLayout (const LayoutRequest& request);

    juce::Result loadState (const juce::File& file, bool currentProgramOnly);
    juce::Result saveState (const juce::File& file, bool currentProgramOnly);

    juce::Result selectProgram (int program);
    juce::Result setParameter (const ParameterSetting& setting);

    // Sets every automatable parameter to the default it reports, as a host's
    // "reset to default" does; prints "param-reset: N" with their number.
    void resetParameters();

    // Sets each of the plug-in's own automatable parameters to a random value,
    // in a random order (both from the seed); prints "param-random: N seed=S".
    void randomiseParameters (juce::int64 seed);

    /** Every parameter's name, as the host reads it now. */
    juce::StringArray parameterNames() const;

    /** Runs the message loop until the names differ from these and hold still
        between two looks, at most a minute. */
    juce::Result waitForNamesToChange (const juce::StringArray& before) const;

private:
    juce::AudioPluginInstance& instance;
    const PluginLoader& loader;

    juce::Result requestInputBus();
    juce::Result requestOutputPair (const LayoutRequest& request);
    juce::Array<juce::AudioChannelSet> knownOutputArrangements() const;
    juce::String describeParameter (int index) const;
};

// Gives the message loop time to deliver what the plug-in posted, as a host's
// event loop would between calls.
void runMessageLoop (int milliseconds);

} // namespace testhost
