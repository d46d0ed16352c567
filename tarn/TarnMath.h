#pragma once

#include <cmath>
#include <cstdint>

namespace tarn
{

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
