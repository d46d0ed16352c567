#pragma once

/*  The waveform view's min/max summary of a sample: the minimum and maximum of
    every 256 frames of each channel, and of every 65 536 frames above them. A
    range of frames is answered from the coarsest blocks it covers whole, with the
    frames at its two ends read from the sample itself, so the answer is exact and
    costs about the same for a second and for an hour, and a single-frame peak is
    never lost.

    The summary keeps no pointer to the sample: the caller passes the same channel
    data to the queries that the summary was built from.
*/

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

class WaveSummary
{
public:
    static constexpr int fineBlock = 256;
    static constexpr int coarseBlock = 65536;
    static constexpr int blocksPerCoarse = coarseBlock / fineBlock;

    struct Range
    {
        float low = 0.0f, high = 0.0f;
        bool empty = true;
        void include (float lo, float hi) noexcept;
    };

    /** Summarises the channels (each numFrames long). Returns false, leaving the
        summary empty, when stop becomes true meanwhile or memory runs out. */
    bool build (const float* const* channels, int numChannels, int numFrames,
                const std::atomic<bool>* stop = nullptr);

    void clear() noexcept;

    // The same build in steps, for a builder that reads the frames a piece at a
    // time: allocate, summarise fine blocks [first, last) of each channel from its
    // frames, then the coarse blocks. False when memory runs out.
    bool prepare (int numChannels, int numFrames);
    int getNumFineBlocks() const noexcept { return (numFrames + fineBlock - 1) / fineBlock; }
    void summariseFineBlocks (int channel, const float* data, int first, int last) noexcept;
    void summariseCoarseBlocks() noexcept;

    int getNumChannels() const noexcept  { return (int) channels.size(); }
    int getNumFrames() const noexcept    { return numFrames; }
    bool isEmpty() const noexcept        { return channels.empty(); }

    /** Minimum and maximum of frames [start, end) of a channel; data is that
        channel's frames as they were when the summary was built. */
    Range getRange (int channel, const float* data, int start, int end) const noexcept;

private:
    struct Level { std::vector<float> low, high; };
    struct Channel { Level fine, coarse; };

    static void scanSamples (const float* data, int start, int end, Range&) noexcept;
    static void scanBlocks (const Level&, int first, int last, Range&) noexcept;

    std::vector<Channel> channels;
    int numFrames = 0;
};
