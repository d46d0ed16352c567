/*
 * Adds one stereo signal, scaled by a gain per destination, into up to four stereo pairs. add
 * turns the run-time destination count into a template argument, addTo picks the widest
 * instruction set the processor reports, and the chosen wrapper runs the shared loop in addBody.
 * No state is kept between calls.
 */
#include "engine/voices/VoiceOutputMix.h"
#include "tarn/CpuFeatures.h"

#include <cstring>

// The lane vectors never cross a call that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    using voiceoutputmix::Destination;

    // Sixteen floats fill one 512-bit register; for narrower targets the compiler splits each
    // vector into several registers.
    constexpr int width = 16;
    typedef float Lanes __attribute__ ((vector_size (4 * width)));

    [[gnu::always_inline]] inline Lanes load (const float* p) noexcept
    {
        Lanes v;
        // memcpy lets the pointer have any float alignment, where dereferencing a Lanes pointer
        // would require the vector's own.
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    [[gnu::always_inline]] inline void store (float* p, Lanes v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    // Must stay inlined: only then is the loop compiled for the instruction set of the wrapper
    // that calls it. The fixed destination count lets the compiler unroll the inner loops.
    template <int numDestinations>
    [[gnu::always_inline]] inline void addBody (const float* __restrict left, const float* __restrict right, int count,
                                                const Destination* destinations) noexcept
    {
        // __restrict promises that no buffer written here overlaps another or the signal;
        // overlapping buffers would make the result undefined.
        float* __restrict toLeft[numDestinations];
        float* __restrict toRight[numDestinations];
        float gains[numDestinations];

        for (int d = 0; d < numDestinations; ++d)
        {
            toLeft[d] = destinations[d].left;
            toRight[d] = destinations[d].right;
            gains[d] = destinations[d].gain;
        }

        int i = 0;

        // Whole vectors first, single samples after: a count of 40 takes two vectors, then 8
        // samples in the loop below.
        for (; i + width <= count; i += width)
        {
            const Lanes l = load (left + i);
            const Lanes r = load (right + i);

            for (int d = 0; d < numDestinations; ++d)
            {
                store (toLeft[d] + i, load (toLeft[d] + i) + l * gains[d]);
                store (toRight[d] + i, load (toRight[d] + i) + r * gains[d]);
            }
        }

        for (; i < count; ++i)
        {
            for (int d = 0; d < numDestinations; ++d)
            {
                toLeft[d][i] += left[i] * gains[d];
                toRight[d][i] += right[i] * gains[d];
            }
        }
    }

    template <int numDestinations>
    void addDefault (const float* left, const float* right, int count, const Destination* destinations) noexcept
    {
        addBody<numDestinations> (left, right, count, destinations);
    }

   #if TARN_CPU_DISPATCH
    template <int numDestinations>
    __attribute__ ((target ("avx512f,avx512vl")))
    void addAvx512 (const float* left, const float* right, int count, const Destination* destinations) noexcept
    {
        addBody<numDestinations> (left, right, count, destinations);
    }

    template <int numDestinations>
    __attribute__ ((target ("avx")))
    void addAvx (const float* left, const float* right, int count, const Destination* destinations) noexcept
    {
        addBody<numDestinations> (left, right, count, destinations);
    }
   #endif

    template <int numDestinations>
    void addTo (const float* left, const float* right, int count, const Destination* destinations) noexcept
    {
       #if TARN_CPU_DISPATCH
        // Widest first, and each wrapper only behind its check, since a processor without those
        // instructions would fault on them.
        if (tarn::cpuHasAvx512())
            return addAvx512<numDestinations> (left, right, count, destinations);

        if (tarn::cpuHasAvx())
            return addAvx<numDestinations> (left, right, count, destinations);
       #endif

        addDefault<numDestinations> (left, right, count, destinations);
    }
}

void voiceoutputmix::add (const float* left, const float* right, int count,
                          const Destination* destinations, int numDestinations) noexcept
{
    if (count <= 0)
        return;

    // Any count outside 1 to 4 adds nothing at all, so a new maximum needs its own case here as
    // well as in maxDestinations.
    switch (numDestinations)
    {
        case 1:     addTo<1> (left, right, count, destinations); break;
        case 2:     addTo<2> (left, right, count, destinations); break;
        case 3:     addTo<3> (left, right, count, destinations); break;
        case 4:     addTo<4> (left, right, count, destinations); break;
        default:    break;
    }
}
