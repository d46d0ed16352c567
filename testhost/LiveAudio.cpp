/*
 * Feeds a plug-in silent blocks on a thread of its own and turns each block's output peak into
 * counts of onsets and ends. The constructor prepares the plug-in before it starts the thread, and
 * the destructor stops the thread before it releases the plug-in. The counts and the last peak are
 * atomics, read from other threads.
 */
#include "LiveAudio.h"

#include <cmath>

namespace testhost
{

LiveAudio::LiveAudio (juce::AudioPluginInstance& i, double rate, int block)
    : juce::Thread ("testhost audio"), instance (i), sampleRate (rate), blockSize (block)
{
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    startThread (juce::Thread::Priority::high);
}

LiveAudio::~LiveAudio()
{
    stopThread (10000);
    instance.releaseResources();
}

void LiveAudio::run()
{
    const int channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const double blockMs = 1000.0 * blockSize / sampleRate;
    // Silence long enough to tell one played note from the next.
    const int silentBlocksForOnset = juce::jmax (1, (int) std::ceil (100.0 / blockMs));
    // Begins at the full count, so a note in the very first block is an onset too.
    int silentBlocks = silentBlocksForOnset;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        buffer.clear();
        midi.clear();
        instance.processBlock (buffer, midi);

        float peak = 0.0f;

        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, blockSize));

        // Peaks between the two thresholds change nothing, so a fading tail does not flicker
        // between sound and silence.
        if (peak > 1.0e-3f)
        {
            if (silentBlocks >= silentBlocksForOnset)
            {
                // Stored before the count rises, so whoever sees the new onset finds its peak
                // already there.
                lastPeak = peak;
                ++onsets;
            }

            silentBlocks = 0;
        }
        else if (peak < 1.0e-4f)
        {
            // Starting silent counts no end: the count starts at the stretch.
            if (++silentBlocks == silentBlocksForOnset)
                ++ends;
        }

        due += blockMs;
        const auto left = due - juce::Time::getMillisecondCounterHiRes();

        if (left > 0.0)
            wait ((int) left);
        else
            due = juce::Time::getMillisecondCounterHiRes();   // a loaded machine: no catching up
    }
}

} // namespace testhost
