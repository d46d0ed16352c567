#include "host/SamplerHost.h"

SamplingGrid::Estimate SamplerHost::estimateSampling (const HostSamplingOptions& options)
{
    int outputs = 0;
    {
        const juce::ScopedLock sl (instrumentSlot.lock);
        if (instrumentSlot.instance != nullptr)
            outputs = instrumentSlot.instance->getTotalNumOutputChannels();
    }
    return SamplingGrid::estimate (options, playHead.getBpm(), outputs);
}

void SamplerHost::sampleInstrument (HostSamplingOptions)
{
    // The recording run is being built; until then nothing is sampled.
    logLine ("Host: No plugin instance to freeze...");
}
