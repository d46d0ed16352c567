#pragma once

#include "engine/voices/VoiceFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

class SamplerVoice;

//==============================================================================
/** The voice filters of several voices run side by side.

    A voice filter is one long chain of dependent steps per sample, so a voice
    filtering on its own waits on that chain most of the time. Voices whose
    filters hold still over the block (the steady path) hand their read signal
    to the batch instead; the batch runs the filters of up to `maxGroup` channels
    in lockstep, every lane doing exactly the steps VoiceFilter::process does for
    its own channel, and then lets each voice finish (level, pan, routing) in the
    order the voices came, so the buses add in the same order as before. The
    more channels run side by side, the more of those chains overlap, so the
    batch holds many voices.

    prepare() allocates; everything else runs on the audio thread and neither
    allocates nor locks.
*/
class VoiceFilterBatch
{
public:
    /** Voices held at once (fewer for long blocks, see prepare()), and the most
        channels filtered side by side in one loop (fewer where the processor's
        registers are narrower). */
    static constexpr int maxVoices = 32;
    static constexpr int maxGroup = 32;

    /** How a voice's two filters combine on a channel: one filter, filter 2
        after filter 1, or their mean. */
    enum class Shape { single, serial, parallel };

    /** A voice's buffers while it waits: its read signal, its filtered signal
        and its levels, each as long as the largest internal block. */
    struct Slot
    {
        SamplerVoice* voice = nullptr;
        float* input[2] {};
        float* output[2] {};
        float* levels = nullptr;
    };

    VoiceFilterBatch() = default;

    /** For the largest internal block. May allocate. Past 4096 samples the
        batch holds fewer voices (no fewer than 8), so its buffers stay as large
        as for 32 voices of 4096 samples. */
    void prepare (int maxInternalBlock);

    /** Starts a piece: the voices' output pointers (SamplerVoice::numOutputSlots
        of them) and the internal sample count. Nothing may be pending. */
    void begin (float* const* outputs, int internalCount) noexcept;

    bool isEmpty() const noexcept      { return numPending == 0; }

    /** A slot for a voice that waits for the batch, or null when there is no
        room (or the block is longer than prepared). */
    Slot* acquire (SamplerVoice& voice, int internalCount) noexcept;

    /** One channel of a waiting voice: its filters (second unused for a single
        filter), the filter channel and the samples in and out. */
    void addChannel (Shape shape, VoiceFilter& first, VoiceFilter& second, int channel,
                     const float* input, float* output) noexcept;

    /** Filters every pending channel, then finishes the waiting voices in the
        order they came. */
    void flush() noexcept;

    /** The widest registers the batch may use, in bits (512, 256 or 128; by
        default the processor's widest), so that the code older processors run
        can be checked on a newer one. Not while a batch runs. */
    static void limitRegisterWidth (int bits) noexcept;

private:
    struct Job
    {
        VoiceFilter* first = nullptr;
        VoiceFilter* second = nullptr;
        int channel = 0;
        const float* input = nullptr;
        float* output = nullptr;
    };

    static constexpr int numShapes = 3;
    static constexpr int maxJobs = 2 * maxVoices;

    template <Shape shape>
    void runJobs (const Job* jobs, int numJobs) noexcept;

    int capacity = 0, count = 0, numPending = 0, numSlots = 0;
    float* const* outputs = nullptr;
    float* channel (int index) const noexcept   { return firstChannel + (size_t) index * stride; }

    juce::HeapBlock<float> buffers;          // per slot: input pair, output pair, levels; then silence and scratch
    float* firstChannel = nullptr;           // the first 64-byte boundary in buffers
    size_t stride = 0;
    Slot slots[maxVoices];
    Job jobs[numShapes][maxJobs];
    int numJobs[numShapes] {};
    VoiceFilter idleFilters[2];              // fills unused lanes: silence in, silence out

    JUCE_DECLARE_NON_COPYABLE (VoiceFilterBatch)
};
