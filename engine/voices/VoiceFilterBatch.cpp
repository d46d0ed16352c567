#include "engine/voices/VoiceFilterBatch.h"
#include "engine/voices/SamplerVoice.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cstring>

// The lane vectors never cross a call that is not inlined, so the ABI of
// passing them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined (__GNUC__) && ! defined (__clang__) && (defined (__x86_64__) || defined (__i386__)) \
     && ! defined (__SANITIZE_THREAD__)
 #define ZORNA_FILTER_LANES_AVX 1
#else
 #define ZORNA_FILTER_LANES_AVX 0
#endif

namespace
{
    constexpr int lanes = VoiceFilterBatch::lanes;

    // One value per lane. Larger than the machine's vectors, the compiler
    // splits the operations; each lane still rounds exactly as a double would
    // (no fused multiply-adds: the build forbids contracting them).
    typedef double Lanes __attribute__ ((vector_size (8 * lanes)));
    typedef float FloatLanes __attribute__ ((vector_size (4 * lanes)));

    [[gnu::always_inline]] inline Lanes flush (Lanes v) noexcept
    {
        return (v + (double) tarn::flushOffset) - (double) tarn::flushOffset;
    }

    [[gnu::always_inline]] inline Lanes magnitude (Lanes v) noexcept
    {
        return v < 0.0 ? -v : v;
    }

    /** One VoiceFilter per lane (no drive): its coefficients and the states of
        the lane's channel. */
    struct FilterLanes
    {
        Lanes g, k, a1, bandWeight, lowWeight, highWeight, gain, s1, s2;

        template <typename Job>
        void load (const Job* jobs, VoiceFilter* Job::* which) noexcept
        {
            for (int l = 0; l < lanes; ++l)
            {
                const VoiceFilter& f = *(jobs[l].*which);
                const int c = jobs[l].channel;
                g[l] = f.g;
                k[l] = f.k;
                a1[l] = f.a1;
                bandWeight[l] = f.bandPassWeight;
                lowWeight[l] = f.lowPassWeight;
                highWeight[l] = f.highPassWeight;
                gain[l] = f.gain;
                s1[l] = f.integrator1[c];
                s2[l] = f.integrator2[c];
            }
        }

        template <typename Job>
        void store (const Job* jobs, VoiceFilter* Job::* which) const noexcept
        {
            for (int l = 0; l < lanes; ++l)
            {
                VoiceFilter& f = *(jobs[l].*which);
                const int c = jobs[l].channel;
                f.integrator1[c] = s1[l];
                f.integrator2[c] = s2[l];
            }
        }

        /** The steps of VoiceFilter::process, in its order, on every lane; the
            result is rounded to single precision as the voice's channel is. */
        [[gnu::always_inline]] Lanes process (Lanes x) noexcept
        {
            const Lanes hp = flush ((x - k * s1 - g * s1 - s2) * a1);
            const Lanes bp = flush (g * hp + s1);

            const Lanes a = magnitude (bp) / 4.0;
            const Lanes p = ((a + 6.0) * a + 12.0) * a + 24.0;
            const Lanes sat = 2.0 * bp * p / (p * a + 48.0);

            s1 = g * hp + sat;
            const Lanes lp = flush (g * bp + s2);
            s2 = g * sat + lp;

            const Lanes y = (bp * bandWeight + lp * lowWeight + hp * highWeight) * gain;
            return __builtin_convertvector (__builtin_convertvector (y, FloatLanes), Lanes);
        }
    };

    template <VoiceFilterBatch::Shape shape, typename Job>
    [[gnu::always_inline]] inline void runLanesBody (const Job* jobs, int count) noexcept
    {
        using Shape = VoiceFilterBatch::Shape;
        FilterLanes first, second;
        first.load (jobs, &Job::first);

        if constexpr (shape != Shape::single)
            second.load (jobs, &Job::second);

        const float* input[lanes];
        float* output[lanes];

        for (int l = 0; l < lanes; ++l)
        {
            input[l] = jobs[l].input;
            output[l] = jobs[l].output;
        }

        for (int i = 0; i < count; ++i)
        {
            float in[lanes];

            for (int l = 0; l < lanes; ++l)
                in[l] = input[l][i];

            FloatLanes inLanes;
            std::memcpy (&inLanes, in, sizeof in);
            const Lanes x = __builtin_convertvector (inLanes, Lanes);
            const Lanes y1 = first.process (x);
            FloatLanes result;

            if constexpr (shape == Shape::single)
            {
                result = __builtin_convertvector (y1, FloatLanes);
            }
            else if constexpr (shape == Shape::serial)
            {
                result = __builtin_convertvector (second.process (y1), FloatLanes);
            }
            else
            {
                const FloatLanes y2 = __builtin_convertvector (second.process (x), FloatLanes);
                result = (__builtin_convertvector (y1, FloatLanes) + y2) / 2.0f;
            }

            float out[lanes];
            std::memcpy (out, &result, sizeof out);

            for (int l = 0; l < lanes; ++l)
                output[l][i] = out[l];
        }

        first.store (jobs, &Job::first);

        if constexpr (shape != Shape::single)
            second.store (jobs, &Job::second);
    }

    template <VoiceFilterBatch::Shape shape, typename Job>
    void runLanesDefault (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape> (jobs, count);
    }

   #if ZORNA_FILTER_LANES_AVX
    // The same steps in wider registers where the processor has them.
    template <VoiceFilterBatch::Shape shape, typename Job>
    __attribute__ ((target ("avx512f"))) void runLanesAvx512 (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape> (jobs, count);
    }

    template <VoiceFilterBatch::Shape shape, typename Job>
    __attribute__ ((target ("avx"))) void runLanesAvx (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape> (jobs, count);
    }

    int vectorWidth() noexcept
    {
        static const int width = __builtin_cpu_supports ("avx512f") ? 512 : (__builtin_cpu_supports ("avx") ? 256 : 128);
        return width;
    }
   #endif

    template <VoiceFilterBatch::Shape shape, typename Job>
    void runLanes (const Job* jobs, int count) noexcept
    {
       #if ZORNA_FILTER_LANES_AVX
        switch (vectorWidth())
        {
            case 512:   runLanesAvx512<shape> (jobs, count); return;
            case 256:   runLanesAvx<shape> (jobs, count); return;
            default:    break;
        }
       #endif

        runLanesDefault<shape> (jobs, count);
    }
}

#undef ZORNA_FILTER_LANES_AVX

//==============================================================================
void VoiceFilterBatch::prepare (int maxInternalBlock)
{
    capacity = std::max (maxInternalBlock, 0);

    // The margin the reading loops may write past a block, as in the work buffer.
    buffers.setSize (5 * maxVoices + 2, capacity + 16, false, true, true);
    buffers.clear();
    numPending = 0;

    for (int s = 0; s < maxVoices; ++s)
    {
        auto& slot = slots[s];
        slot.input[0] = buffers.getWritePointer (5 * s);
        slot.input[1] = buffers.getWritePointer (5 * s + 1);
        slot.output[0] = buffers.getWritePointer (5 * s + 2);
        slot.output[1] = buffers.getWritePointer (5 * s + 3);
        slot.levels = buffers.getWritePointer (5 * s + 4);
    }
}

void VoiceFilterBatch::begin (float* const* newOutputs, int internalCount) noexcept
{
    jassert (numPending == 0);
    outputs = newOutputs;
    count = internalCount;
    numPending = 0;
    std::fill (std::begin (numJobs), std::end (numJobs), 0);
}

VoiceFilterBatch::Slot* VoiceFilterBatch::acquire (SamplerVoice& voice, int internalCount) noexcept
{
    if (outputs == nullptr || internalCount != count || count > capacity || count <= 0)
        return nullptr;

    // Full: the voices held so far finish first, as they came first.
    if (numPending >= maxVoices)
        flush();

    auto& slot = slots[numPending++];
    slot.voice = &voice;
    return &slot;
}

void VoiceFilterBatch::addChannel (Shape shape, VoiceFilter& first, VoiceFilter& second, int channel,
                                   const float* input, float* output) noexcept
{
    const int s = (int) shape;
    jassert (numJobs[s] < maxJobs);
    jobs[s][numJobs[s]++] = { &first, &second, channel, input, output };
}

void VoiceFilterBatch::runJobs (Shape shape, Job* shapeJobs, int numShapeJobs) noexcept
{
    const float* silence = buffers.getReadPointer (5 * maxVoices);
    float* scratch = buffers.getWritePointer (5 * maxVoices + 1);

    for (int from = 0; from < numShapeJobs; from += lanes)
    {
        Job group[lanes];

        for (int l = 0; l < lanes; ++l)
        {
            if (from + l < numShapeJobs)
            {
                group[l] = shapeJobs[from + l];
            }
            else
            {
                // An unused lane filters silence with filters at rest: its states
                // stay zero and nothing reads what it writes.
                idleFilters[0].reset();
                idleFilters[1].reset();
                group[l] = { &idleFilters[0], &idleFilters[1], 0, silence, scratch };
            }
        }

        switch (shape)
        {
            case Shape::single:     runLanes<Shape::single> (group, count); break;
            case Shape::serial:     runLanes<Shape::serial> (group, count); break;
            case Shape::parallel:   runLanes<Shape::parallel> (group, count); break;
        }
    }
}

void VoiceFilterBatch::flush() noexcept
{
    if (numPending == 0)
        return;

    for (int s = 0; s < numShapes; ++s)
        runJobs ((Shape) s, jobs[s], numJobs[s]);

    const int finishing = numPending;
    numPending = 0;
    std::fill (std::begin (numJobs), std::end (numJobs), 0);

    for (int s = 0; s < finishing; ++s)
        slots[s].voice->finishFiltered (slots[s], outputs);
}
