/*
 * Filters a block and halves its rate in one pass, taking two input samples for each output. The
 * state array holds partly summed future outputs rather than past inputs, so each step finishes
 * one sum, moves the others one place up and starts a new one. Blocks of one stream must therefore
 * come in order, with a reset before an unrelated stream.
 */
#include "host/sampling/HalfBandDecimator.h"

// Entry 0 is the centre tap; entry k from 1 to 9 serves the two taps 2k - 1 samples either side of
// it, so entry 9 sits at distance 17.
const std::array<float, HalfBandDecimator::numCoefficients> HalfBandDecimator::coefficients {
    0.5f, 0.31435624f, -0.09475159f, 0.046314213f, -0.02408817f,
    0.012025041f, -0.0054317084f, 0.0020742626f, -0.00057268824f, 0.000051894494f
};

void HalfBandDecimator::process (float* x, int numSamples) noexcept
{
    const auto& c = coefficients;
    auto& s = state;

    for (int j = 0; j < numSamples / 2; ++j)
    {
        // Both inputs are read before x[j] is written, and j never passes 2j, so no unread input
        // is overwritten.
        const float e = x[2 * j];
        const float o = x[2 * j + 1];
        const float y = c[9] * e + s[16];

        // The odd taps reach both ways from the centre; the even input feeds all of them.
        s[16] = c[8] * e + s[15];
        // The states are updated from the top down because each needs the previous step's value of
        // the one below.
        s[15] = c[7] * e + s[14];
        s[14] = c[6] * e + s[13];
        s[13] = c[5] * e + s[12];
        s[12] = c[4] * e + s[11];
        s[11] = c[3] * e + s[10];
        s[10] = c[2] * e + s[9];
        s[9]  = c[1] * e + s[8];
        // The odd sample enters only here, through the centre tap: a lone 1.0 at x[1] comes out as
        // 0.5 at output 9.
        s[8]  = c[0] * o + c[1] * e + s[7];
        s[7]  = c[2] * e + s[6];
        s[6]  = c[3] * e + s[5];
        s[5]  = c[4] * e + s[4];
        s[4]  = c[5] * e + s[3];
        s[3]  = c[6] * e + s[2];
        s[2]  = c[7] * e + s[1];
        s[1]  = c[8] * e + s[0];
        s[0]  = c[9] * e;

        x[j] = y;
    }
}
