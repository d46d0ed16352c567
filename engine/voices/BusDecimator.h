#pragma once

#include "engine/records/Program.h"
#include "tarn/DecimationFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The way back from the internal rate for the voices of an oversampled
    block: the voices add their internal-rate signal into one buffer per bus
    and send, and each of those is decimated once, instead of every voice
    decimating its own signal. The decimation filter is linear and a voice's
    gains are constant within a block, so the sum is the same signal.

    prepare() allocates; begin() and finish() run on the audio thread and
    neither allocate nor lock.
*/
class BusDecimator
{
public:
    /** The stereo pairs: the main bus, "Out A" .. "Out D", the chorus, delay
        and reverb sends; their channels are numbered left, right per pair. */
    static constexpr int numPairs = 8;
    static constexpr int numChannels = 2 * numPairs;

    BusDecimator() = default;

    /** For an oversampling factor and the largest internal block; a factor of
        1 leaves nothing to do. May allocate. */
    void prepare (double internalRate, int maxInternalBlock, int factor);

    /** Silences the filters (a fresh start). */
    void reset() noexcept;

    int getFactor() const noexcept     { return factor; }

    /** The pairs the voices may add into during a block, one flag per pair. */
    using PairsInUse = std::array<bool, numPairs>;

    /** Where a voice of the program may add: the main bus, the aux buses
        whose host pointers (main, then "Out A".."Out D", left and right
        each) are given, and the sends the program has on. */
    static PairsInUse pairsInUseFor (const Program& program, float* const* hostBuses) noexcept;

    /** Returns the numChannels pointers the voices add into, their first
        internalCount samples cleared for the pairs in use and for those whose
        filters still ring; null when the factor is 1 or the block is longer
        than prepared. The voices must leave the other pairs alone. */
    float* const* begin (int internalCount, const PairsInUse& pairsInUse) noexcept;

    /** Decimates the buffers given by begin() to hostCount samples and adds
        them into destinations (numChannels pointers at the host rate; a pair
        with a null pointer is skipped). A pair whose input and filter state
        are all zero is left out: its output would be silence. */
    void finish (float* const* destinations, int hostCount) noexcept;

private:
    int factor = 1;
    int capacity = 0;
    int pendingCount = 0;
    juce::AudioBuffer<float> buffers;
    float* pointers[numChannels] {};
    bool cleared[numPairs] {};
    tarn::DecimationFilter filters[numChannels];

    JUCE_DECLARE_NON_COPYABLE (BusDecimator)
};
