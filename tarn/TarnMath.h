#pragma once

#include <cmath>
#include <cstdint>

namespace tarn
{

constexpr double pi     = 3.1415926535897932384626433832795;
constexpr double twoPi  = 6.283185307179586476925286766559;
constexpr float halfPiF = 1.5707963267948966f;

/** The single-precision 0.1 that the denormal flush adds and removes. */
constexpr float flushOffset = 0.1f;

/** Adding and removing 0.1 turns values too small to matter into exact zeros
    (below about 1e-8 in single, 1e-17 in double precision), so no state that
    decays ever reaches the slow denormal range. The double form adds the same
    single-precision constant. */
inline float flush (float v) noexcept      { return (v + flushOffset) - flushOffset; }
inline double flush (double v) noexcept    { return (v + (double) flushOffset) - (double) flushOffset; }

/** v limited to 0..1; NaN gives 0, so nothing from a broken control or file
    value reaches a filter or a gain. */
inline float clampUnit (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/** A value from outside (a host, a file, a script) limited to 0..1; anything
    not finite, infinities included, gives 0. */
inline float clampUnitFinite (float v) noexcept
{
    return std::isfinite (v) ? clampUnit (v) : 0.0f;
}

/** v limited to lo..hi; NaN gives lo. */
inline double clampRange (double v, double lo, double hi) noexcept
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

/** Non-finite samples become silence before they can enter a state that would
    keep them for ever. */
inline float finiteOrZero (float v) noexcept    { return std::isfinite (v) ? v : 0.0f; }

/** A usable sample rate, or the fallback. */
inline double validRate (double sampleRate, double fallback = 44100.0) noexcept
{
    return (std::isfinite (sampleRate) && sampleRate >= 1.0) ? sampleRate : fallback;
}

/** Linear gain to decibels. Unity gives exactly 0 dB; anything at or below
    1e-12 (and NaN) gives the floor of -200 dB.
*/
inline double linToDb (double x)
{
    static const double factor = 20.0 / std::log (10.0);

    if (x == 1.0)
        return 0.0;

    if (x > 1e-12)
        return factor * std::log (x);

    return -200.0;
}

/** Decibels to linear gain. 0 dB gives exactly 1; anything at or below
    -200 dB (and NaN) gives 0.
*/
inline double dBToLin (double x)
{
    static const double factor = std::log (10.0) / 20.0;

    if (x == 0.0)
        return 1.0;

    if (x > -200.0)
        return std::exp (x * factor);

    return 0.0;
}

/** Maps x from the range inLo..inHi onto outLo..outHi, without clamping. */
inline double linToLin (double x, double inLo, double inHi, double outLo, double outHi)
{
    return (x - inLo) / (inHi - inLo) * (outHi - outLo) + outLo;
}

namespace detail
{
    template <typename Type, typename Compare>
    int arrayExtremeIndex (const Type* values, int count, Compare isBetter)
    {
        if (values == nullptr || count <= 0)
            return -1;

        int best = 0;

        for (int i = 1; i < count; ++i)
            if (isBetter (values[i], values[best]))
                best = i;

        return best;
    }
}

/** Index of the largest of the first count values; the first one on ties,
    -1 for an empty array.
*/
inline int arrayMaxIndex (const float* values, int count)
{
    return detail::arrayExtremeIndex (values, count, [] (float a, float b) { return a > b; });
}

inline int arrayMaxIndex (const double* values, int count)
{
    return detail::arrayExtremeIndex (values, count, [] (double a, double b) { return a > b; });
}

/** Index of the smallest of the first count values; the first one on ties,
    -1 for an empty array.
*/
inline int arrayMinIndex (const float* values, int count)
{
    return detail::arrayExtremeIndex (values, count, [] (float a, float b) { return a < b; });
}

inline int arrayMinIndex (const double* values, int count)
{
    return detail::arrayExtremeIndex (values, count, [] (double a, double b) { return a < b; });
}

/** Negative numbers follow their magnitude: -3 is odd, -2 even. */
inline bool isEven (long long n)    { return n % 2 == 0; }
inline bool isOdd (long long n)     { return n % 2 != 0; }

/** True for 1, 2, 4, 8 ... A bit test rather than a doubling loop, so it
    terminates for every value (a doubling counter would wrap above 2^31).
*/
inline bool isPowerOfTwo (std::uint64_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace tarn
