#pragma once

#include <cmath>

/** Small numeric helpers shared by the master effect units. */
namespace EffectMath
{
    /** The single-precision 0.1 that the denormal flush adds and removes. */
    constexpr float flushOffset = 0.1f;

    /** Adding and removing 0.1 turns values too small to matter into exact zeros,
        so no stored state ever decays into the denormal range. */
    inline float flush (float v) noexcept             { return (v + flushOffset) - flushOffset; }
    inline double flush (double v) noexcept           { return (v + (double) flushOffset) - (double) flushOffset; }

    /** Settings arrive as normalised values; anything out of range (files, scripts)
        or not a number is brought back to 0..1 before it can steer the DSP. */
    inline float clampUnit (float v) noexcept
    {
        if (! (v >= 0.0f))   // also catches NaN
            return 0.0f;

        return v > 1.0f ? 1.0f : v;
    }

    /** Non-finite input samples are treated as silence by the units with memory,
        so one bad sample cannot circulate in their lines forever. */
    inline float finiteOrZero (float v) noexcept      { return std::isfinite (v) ? v : 0.0f; }

    /** A usable sample rate, or the given fallback. */
    inline double validRate (double sampleRate, double fallback = 44100.0) noexcept
    {
        return (std::isfinite (sampleRate) && sampleRate >= 1.0) ? sampleRate : fallback;
    }

    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double pi    = 3.1415926535897932384626433832795;
}
