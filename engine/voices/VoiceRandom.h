#pragma once

#include <cstdint>

/** The random sequence that LFO "Rnd" shapes and the unison drift draw from.

    One generator per thread, so that the audio thread's sequence depends only on
    what the audio thread draws: state = state x 214013 + 2531011 (mod 2^32),
    result = (state >> 16) & 32767. A thread that never seeded draws as if seeded
    with 1.
*/
namespace VoiceRandom
{
    constexpr int maxValue = 32767;

    /** Restarts this thread's sequence. */
    void seed (std::uint32_t newSeed) noexcept;

    /** The next value of this thread's sequence, 0 .. 32767. */
    int next() noexcept;

    /** A seed taken from the millisecond counter the first time it is asked for,
        the same for the whole process afterwards. */
    std::uint32_t getTimeSeed() noexcept;
}
