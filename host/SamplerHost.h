#pragma once

/*  Hosting of one instrument and one effect plug-in. Both slots stay empty until
    plug-in hosting is built, so processing passes the block through unchanged. */

#include <juce_audio_processors/juce_audio_processors.h>

class Zorna;

class SamplerHost
{
public:
    struct HostedPluginSlot
    {
        juce::CriticalSection lock;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        bool prepared = false;
    };

    explicit SamplerHost (Zorna*) {}

    void prepareHostedPlugins (double, int) {}
    void processHostedPlugins (juce::AudioBuffer<float>&, juce::MidiBuffer&, juce::AudioPlayHead*) {}
    void releaseHostedPlugins();

    HostedPluginSlot instrumentSlot, effectSlot;
};
