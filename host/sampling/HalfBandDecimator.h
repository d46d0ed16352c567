#pragma once

/*  The 2:1 decimator of an oversampled sampling run: a 35-tap half-band low-pass
    (centre tap 0.5, nine odd taps each side, the even ones zero) written as a
    seventeen-state recurrence, so that a block is filtered in place and the state
    carries over from block to block. Its delay is 17 input samples (8.5 output
    samples), its gain at zero frequency 0.99995. Single precision throughout. */

#include <array>

struct HalfBandDecimator
{
    static constexpr int numCoefficients = 10;
    static constexpr int numStates = 17;

    static const std::array<float, numCoefficients> coefficients;

    /** Clears the state (the coefficients are constants). */
    void reset() noexcept   { state.fill (0.0f); }

    /** Filters numSamples input samples (an even count; an odd last one is left
        out) and writes the numSamples / 2 outputs over the first half of samples.
        The second half is left as it was. */
    void process (float* samples, int numSamples) noexcept;

    std::array<float, numStates> state {};
};
