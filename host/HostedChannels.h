#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The channels a hosted plug-in's buffers need: the wider of its input and output. */
inline int hostedChannelsOf (const juce::AudioPluginInstance& instance)
{
    return juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}
