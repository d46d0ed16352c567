#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace testhost
{

// Plays the plug-in as a host's audio device does while its editor shows: a thread
// of its own renders block after block at the pace of real time, with no MIDI of
// the host's, so that what sounds is what the editor played (its computer keyboard).
// Counts the onsets, the output rising above silence after a silent stretch, and
// the ends, the output silent for such a stretch after it sounded.
class LiveAudio final : private juce::Thread
{
public:
    LiveAudio (juce::AudioPluginInstance&, double sampleRate, int blockSize);
    ~LiveAudio() override;

    int getNumOnsets() const noexcept           { return onsets.load(); }
    int getNumEnds() const noexcept             { return ends.load(); }
    float getLastOnsetPeak() const noexcept     { return lastPeak.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;
    std::atomic<int> onsets { 0 };
    std::atomic<int> ends { 0 };
    std::atomic<float> lastPeak { 0.0f };
};

} // namespace testhost
