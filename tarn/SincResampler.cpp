/*
 * Resamples a whole buffer with one windowed-sinc kernel per output frame. The constructor reduces
 * the two rates to step / period and, for a short period, prepares a kernel per fraction;
 * process() then splits each position into input index and phase, and readAt() applies the
 * matching kernel.
 */
#include "tarn/SincResampler.h"

#include <algorithm>
#include <numeric>

namespace tarn
{

SincResampler::SincResampler (std::int64_t inRate, std::int64_t outRate)
{
    // Keeps both rates positive, so the divisor and period are never zero.
    inRate = std::max<std::int64_t> (1, inRate);
    outRate = std::max<std::int64_t> (1, outRate);
    const auto divisor = std::gcd (inRate, outRate);
    step = inRate / divisor;
    period = outRate / divisor;
    ratio = (float) ((double) inRate / (double) outRate);

    if (period <= maxCachedPhases)
    {
        phases.reserve ((size_t) period);

        for (std::int64_t k = 0; k < period; ++k)
        {
            phases.push_back (std::make_unique<WindowedSincInterpolator>());
            phases.back()->prepare ((float) ((double) k / (double) period), ratio);
        }
    }
}

SincResampler::~SincResampler() = default;

float SincResampler::readAt (const WindowedSincInterpolator& weights, const float* input, int numInput, std::int64_t index) noexcept
{
    // Passing this test puts all taps inside the input and also lets index fit the cast to int.
    if (index >= windowedSincHalfWidth && index + windowedSincHalfWidth < numInput)
        return weights.apply ((int) index, input);

    // Near either end: the taps that fall outside the input read silence.
    for (int k = -windowedSincHalfWidth; k <= windowedSincHalfWidth; ++k)
    {
        const auto frame = index + k;
        edge[k + windowedSincHalfWidth] = frame >= 0 && frame < numInput ? input[frame] : 0.0f;
    }

    return weights.apply (windowedSincHalfWidth, edge);
}

void SincResampler::process (const float* input, int numInput, float* output, int numOutput) noexcept
{
    for (int j = 0; j < numOutput; ++j)
    {
        // For 48000 to 44100, step is 160 and period 147: frame 1 is at position 160, giving index
        // 1 and phase 13, a fraction of 13/147.
        const std::int64_t position = (std::int64_t) j * step;
        const std::int64_t index = position / period;
        const std::int64_t phase = position % period;

        if (! phases.empty())
        {
            output[j] = readAt (*phases[(size_t) phase], input, numInput, index);
        }
        else
        {
            scratch.prepare ((float) ((double) phase / (double) period), ratio);
            output[j] = readAt (scratch, input, numInput, index);
        }
    }
}

} // namespace tarn
