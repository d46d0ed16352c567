#include "engine/voices/VoiceFilterBatch.h"
#include "engine/voices/SamplerVoice.h"
#include "tarn/CpuFeatures.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

// The lane vectors never cross a call that is not inlined, so the ABI of
// passing them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"


namespace
{
    using Shape = VoiceFilterBatch::Shape;

    /** One value per lane, `width` lanes. Wider than the machine's vectors, the
        compiler splits the operations; each lane still rounds exactly as a
        double would (no fused multiply-adds: the build forbids contracting them). */
    template <int width>
    struct LaneTypes
    {
        typedef double Lanes __attribute__ ((vector_size (8 * width)));
        typedef float FloatLanes __attribute__ ((vector_size (4 * width)));
        typedef std::int64_t Bits __attribute__ ((vector_size (8 * width)));
    };

   #if TARN_CPU_DISPATCH
    /** Eight floats: a row of the 8 x 8 tiles that turn eight channels' samples
        into eight samples of lanes, and back. */
    typedef float Row __attribute__ ((vector_size (32)));
    constexpr int tile = 8;

    /** Transposes an 8 x 8 tile of floats in place. */
    [[gnu::always_inline]] inline void transpose (Row (&r)[tile]) noexcept
    {
        typedef int Pick __attribute__ ((vector_size (32)));
        constexpr Pick low { 0, 8, 1, 9, 4, 12, 5, 13 }, high { 2, 10, 3, 11, 6, 14, 7, 15 };
        constexpr Pick lowPairs { 0, 1, 8, 9, 4, 5, 12, 13 }, highPairs { 2, 3, 10, 11, 6, 7, 14, 15 };
        constexpr Pick lowHalves { 0, 1, 2, 3, 8, 9, 10, 11 }, highHalves { 4, 5, 6, 7, 12, 13, 14, 15 };

        Row a[tile], b[tile];

        for (int n = 0; n < tile; n += 2)
        {
            a[n] = __builtin_shuffle (r[n], r[n + 1], low);
            a[n + 1] = __builtin_shuffle (r[n], r[n + 1], high);
        }

        for (int n = 0; n < tile; n += 4)
        {
            b[n] = __builtin_shuffle (a[n], a[n + 2], lowPairs);
            b[n + 1] = __builtin_shuffle (a[n], a[n + 2], highPairs);
            b[n + 2] = __builtin_shuffle (a[n + 1], a[n + 3], lowPairs);
            b[n + 3] = __builtin_shuffle (a[n + 1], a[n + 3], highPairs);
        }

        for (int n = 0; n < 4; ++n)
        {
            r[n] = __builtin_shuffle (b[n], b[n + 4], lowHalves);
            r[n + 4] = __builtin_shuffle (b[n], b[n + 4], highHalves);
        }
    }
   #endif

    /** One VoiceFilter per lane (no drive): its coefficients and the states of
        the lane's channel. */
    template <int width>
    struct FilterLanes
    {
        using Lanes = typename LaneTypes<width>::Lanes;
        using FloatLanes = typename LaneTypes<width>::FloatLanes;
        using Bits = typename LaneTypes<width>::Bits;

        Lanes g, k, a1, bandWeight, lowWeight, highWeight, gain, s1, s2;

        template <typename Job>
        void load (const Job* jobs, VoiceFilter* Job::* which) noexcept
        {
            for (int l = 0; l < width; ++l)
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
            for (int l = 0; l < width; ++l)
            {
                VoiceFilter& f = *(jobs[l].*which);
                const int c = jobs[l].channel;
                f.integrator1[c] = s1[l];
                f.integrator2[c] = s2[l];
            }
        }

        [[gnu::always_inline]] static Lanes flush (Lanes v) noexcept
        {
            return (v + (double) tarn::flushOffset) - (double) tarn::flushOffset;
        }

        /** Clears the sign bit, as std::abs does. */
        [[gnu::always_inline]] static Lanes magnitude (Lanes v) noexcept
        {
            return (Lanes) ((Bits) v & (std::int64_t) ~(std::uint64_t (1) << 63));
        }

        /** The steps of VoiceFilter::process, in its order, on every lane; the
            result is rounded to single precision as the voice's channel is. */
        [[gnu::always_inline]] FloatLanes process (FloatLanes input) noexcept
        {
            const Lanes x = __builtin_convertvector (input, Lanes);
            const Lanes hp = flush ((x - k * s1 - g * s1 - s2) * a1);
            const Lanes bp = flush (g * hp + s1);

            const Lanes a = magnitude (bp) / 4.0;
            const Lanes p = ((a + 6.0) * a + 12.0) * a + 24.0;
            const Lanes sat = 2.0 * bp * p / (p * a + 48.0);

            s1 = g * hp + sat;
            const Lanes lp = flush (g * bp + s2);
            s2 = g * sat + lp;

            const Lanes y = (bp * bandWeight + lp * lowWeight + hp * highWeight) * gain;
            return __builtin_convertvector (y, FloatLanes);
        }
    };

    /** The filters of `width` channels, one sample in, that sample out. */
    template <Shape shape, int width>
    struct ShapeLanes
    {
        using FloatLanes = typename LaneTypes<width>::FloatLanes;

        FilterLanes<width> first, second;

        template <typename Job>
        void load (const Job* jobs) noexcept
        {
            first.load (jobs, &Job::first);

            if constexpr (shape != Shape::single)
                second.load (jobs, &Job::second);
        }

        template <typename Job>
        void store (const Job* jobs) const noexcept
        {
            first.store (jobs, &Job::first);

            if constexpr (shape != Shape::single)
                second.store (jobs, &Job::second);
        }

        [[gnu::always_inline]] FloatLanes step (FloatLanes x) noexcept
        {
            const FloatLanes y1 = first.process (x);

            if constexpr (shape == Shape::single)
                return y1;
            else if constexpr (shape == Shape::serial)
                return second.process (y1);
            else
                return (y1 + second.process (x)) / 2.0f;
        }
    };

    /** Sample i of every lane's channel. */
    template <int width>
    [[gnu::always_inline]] inline auto gather (const float* const* input, int i) noexcept
    {
        float in[width];

        for (int l = 0; l < width; ++l)
            in[l] = input[l][i];

        typename LaneTypes<width>::FloatLanes x;
        std::memcpy (&x, in, sizeof in);
        return x;
    }

    template <int width>
    [[gnu::always_inline]] inline void scatter (float* const* output, int i, typename LaneTypes<width>::FloatLanes y) noexcept
    {
        float out[width];
        std::memcpy (out, &y, sizeof out);

        for (int l = 0; l < width; ++l)
            output[l][i] = out[l];
    }

    /** Filters `count` samples of `width` channels. With `tiled`, whole runs of
        eight samples move between the channels and the lanes through 8 x 8
        transposes, so memory is read and written a row at a time; the rest go
        one sample at a time. The filtering is the same either way. */
    template <Shape shape, int width, bool tiled, typename Job>
    [[gnu::always_inline]] inline void runLanesBody (const Job* jobs, int count) noexcept
    {
        static_assert (width % 8 == 0);

        ShapeLanes<shape, width> filters;
        filters.load (jobs);

        const float* input[width];
        float* output[width];

        for (int l = 0; l < width; ++l)
        {
            input[l] = jobs[l].input;
            output[l] = jobs[l].output;
        }

        int i = 0;

       #if TARN_CPU_DISPATCH
        if constexpr (tiled)
        {
            using FloatLanes = typename LaneTypes<width>::FloatLanes;

            for (; i + tile <= count; i += tile)
            {
                FloatLanes samples[tile];

                for (int from = 0; from < width; from += tile)
                {
                    Row rows[tile];

                    for (int l = 0; l < tile; ++l)
                        std::memcpy (&rows[l], input[from + l] + i, sizeof (Row));

                    transpose (rows);

                    for (int j = 0; j < tile; ++j)
                        std::memcpy ((float*) &samples[j] + from, &rows[j], sizeof (Row));
                }

                for (int j = 0; j < tile; ++j)
                    samples[j] = filters.step (samples[j]);

                for (int from = 0; from < width; from += tile)
                {
                    Row rows[tile];

                    for (int j = 0; j < tile; ++j)
                        std::memcpy (&rows[j], (const float*) &samples[j] + from, sizeof (Row));

                    transpose (rows);

                    for (int l = 0; l < tile; ++l)
                        std::memcpy (output[from + l] + i, &rows[l], sizeof (Row));
                }
            }
        }
       #endif

        for (; i < count; ++i)
            scatter<width> (output, i, filters.step (gather<width> (input, i)));

        filters.store (jobs);
    }

    template <Shape shape, int width, typename Job>
    void runLanesDefault (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape, width, false> (jobs, count);
    }

   #if TARN_CPU_DISPATCH
    // The same steps in wider registers where the processor has them. Tuned for
    // processors after the first with AVX, a row of eight floats moves whole:
    // split in halves, as the generic tuning does, a row stored in two halves
    // and read back whole stalls.
    template <Shape shape, int width, typename Job>
    __attribute__ ((target ("avx512f"))) void runLanesAvx512 (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape, width, true> (jobs, count);
    }

    template <Shape shape, int width, typename Job>
    __attribute__ ((target ("avx,tune=haswell")))
    void runLanesAvx (const Job* jobs, int count) noexcept
    {
        runLanesBody<shape, width, true> (jobs, count);
    }

   #endif

    std::atomic<int> registerWidthLimit { 512 };

    int vectorWidth() noexcept
    {
       #if TARN_CPU_DISPATCH
        static const int width = tarn::cpuHasAvx512() ? 512 : (tarn::cpuHasAvx() ? 256 : 128);
       #else
        constexpr int width = 128;
       #endif

        return std::min (width, registerWidthLimit.load (std::memory_order_relaxed));
    }

    /** The widest group a loop runs with registers of `bits`. A filter waits on
        a long chain of steps each sample, so many channels side by side keep the
        arithmetic units busy while the chains run; past what the registers hold,
        the reloads cost more than the overlap gains. */
    constexpr int widestGroup (int bits) noexcept
    {
        return bits >= 512 ? 32 : (bits >= 256 ? 16 : 8);
    }

    /** Runs a group of `width` jobs (one of 8, 16 or 32, no wider than
        widestGroup allows) in registers of `bits`. */
    template <Shape shape, typename Job>
    void runGroup (const Job* jobs, int width, int bits, int count) noexcept
    {
       #if TARN_CPU_DISPATCH
        if (bits >= 512)
        {
            switch (width)
            {
                case 32:    runLanesAvx512<shape, 32> (jobs, count); return;
                case 16:    runLanesAvx512<shape, 16> (jobs, count); return;
                default:    runLanesAvx512<shape, 8> (jobs, count); return;
            }
        }

        if (bits >= 256)
        {
            switch (width)
            {
                case 16:    runLanesAvx<shape, 16> (jobs, count); return;
                default:    runLanesAvx<shape, 8> (jobs, count); return;
            }
        }
       #endif

        jassert (width == 8);
        juce::ignoreUnused (width, bits);
        runLanesDefault<shape, 8> (jobs, count);
    }
}


//==============================================================================
void VoiceFilterBatch::prepare (int maxInternalBlock)
{
    capacity = std::max (maxInternalBlock, 0);
    numSlots = juce::jlimit (8, maxVoices, maxVoices * 4096 / std::max (capacity, 1));

    // The margin the reading loops may write past a block, as in the work buffer.
    // Zeroed by the allocator without being written: a slot's pages cost
    // memory only once a voice waits in it.
    stride = (size_t) capacity + 16;
    buffers.calloc ((size_t) (5 * numSlots + 2) * stride + 16);
    firstChannel = buffers.get() + (16 - ((reinterpret_cast<std::uintptr_t> (buffers.get()) / sizeof (float)) & 15)) % 16;
    numPending = 0;

    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[s];
        slot.input[0] = channel (5 * s);
        slot.input[1] = channel (5 * s + 1);
        slot.output[0] = channel (5 * s + 2);
        slot.output[1] = channel (5 * s + 3);
        slot.levels = channel (5 * s + 4);
    }
}

void VoiceFilterBatch::limitRegisterWidth (int bits) noexcept
{
    registerWidthLimit.store (bits, std::memory_order_relaxed);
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
    if (numPending >= numSlots)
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

template <VoiceFilterBatch::Shape shape>
void VoiceFilterBatch::runJobs (const Job* shapeJobs, int numShapeJobs) noexcept
{
    const float* silence = channel (5 * numSlots);
    float* scratch = channel (5 * numSlots + 1);
    const int bits = vectorWidth();
    const int widest = widestGroup (bits);

    for (int from = 0; from < numShapeJobs;)
    {
        // The narrowest group that takes the jobs left, so that few lanes idle.
        const int left = numShapeJobs - from;
        int width = widest;

        while (width > 8 && left <= width / 2)
            width /= 2;

        const int used = std::min (left, width);
        Job group[maxGroup];
        std::copy (shapeJobs + from, shapeJobs + from + used, group);

        // An unused lane filters silence with filters at rest: its states stay
        // zero and nothing reads what it writes.
        idleFilters[0].reset();
        idleFilters[1].reset();
        std::fill (group + used, group + width, Job { &idleFilters[0], &idleFilters[1], 0, silence, scratch });

        runGroup<shape> (group, width, bits, count);
        from += used;
    }
}

void VoiceFilterBatch::flush() noexcept
{
    if (numPending == 0)
        return;

    runJobs<Shape::single> (jobs[(int) Shape::single], numJobs[(int) Shape::single]);
    runJobs<Shape::serial> (jobs[(int) Shape::serial], numJobs[(int) Shape::serial]);
    runJobs<Shape::parallel> (jobs[(int) Shape::parallel], numJobs[(int) Shape::parallel]);

    const int finishing = numPending;
    numPending = 0;
    std::fill (std::begin (numJobs), std::end (numJobs), 0);

    for (int s = 0; s < finishing; ++s)
        slots[s].voice->finishFiltered (slots[s], outputs);
}
