#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/** The channels a hosted plug-in's buffers need: the wider of its input and output. */
inline int hostedChannelsOf (const juce::AudioPluginInstance& instance)
{
    return juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}

/** The channels the hosted chain gives: the effect's outputs when it runs, the
    instrument's otherwise. */
inline int chainOutputsOf (const juce::AudioPluginInstance& instrument, const juce::AudioPluginInstance* effect)
{
    return effect != nullptr ? effect->getTotalNumOutputChannels() : instrument.getTotalNumOutputChannels();
}

/** Gives every input of the effect the instrument's output: the effect's inputs
    past the instrument's outputs get instrument channel (input mod outputs), so
    that a mono instrument reaches both sides of a stereo effect. */
inline void feedEffectInputs (float* const* channels, int instrumentOutputs, int effectInputs, int numSamples) noexcept
{
    if (instrumentOutputs <= 0)
        return;

    for (int ch = instrumentOutputs; ch < effectInputs; ++ch)
        juce::FloatVectorOperations::copy (channels[ch], channels[ch % instrumentOutputs], numSamples);
}

/** Replaces every sample that is not a number or infinite with 0; true when
    there was one. A check over the block: nothing allocated, nothing locked. */
inline bool silenceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
{
    bool found = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = channels[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                found = true;
            }
        }
    }

    return found;
}
