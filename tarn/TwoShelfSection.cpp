#include "TwoShelfSection.h"
#include "TarnMath.h"

#include <cmath>

namespace tarn
{

namespace
{

    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    bool isUsableShelf (double shelfGain, double cornerLevel)
    {
        const auto near = [] (double a, double b) { return std::abs (a - b) < 1e-6; };

        if (near (shelfGain, 1.0) || near (cornerLevel, 1.0) || near (shelfGain, cornerLevel))
            return false;

        return (shelfGain > cornerLevel && cornerLevel > 1.0)
            || (shelfGain < cornerLevel && cornerLevel < 1.0);
    }

    // Ratio of the corner frequency's pre-warped value to the shelf's epsilon,
    // which places the corner level at the corner frequency.
    double cornerTerm (double frequency, double rate, double shelfGain, double cornerLevel)
    {
        const auto g2 = shelfGain * shelfGain;
        const auto gb2 = cornerLevel * cornerLevel;
        return std::tan (pi * frequency / rate) / std::sqrt ((g2 - gb2) / (gb2 - 1.0));
    }

    // (G t + s) / (t + s) through the bilinear transform: G at DC, 1 at Nyquist.
    FirstOrder makeLowShelf (double frequency, double rate, double shelfGain, double cornerLevel)
    {
        if (! isUsableShelf (shelfGain, cornerLevel))
            return {};

        const auto t = cornerTerm (frequency, rate, shelfGain, cornerLevel);
        return { (1.0 + shelfGain * t) / (1.0 + t),
                 (shelfGain * t - 1.0) / (1.0 + t),
                 (t - 1.0) / (t + 1.0) };
    }

    // The low shelf mirrored in frequency (s -> wc^2 / s): 1 at DC, G at Nyquist.
    FirstOrder makeHighShelf (double frequency, double rate, double shelfGain, double cornerLevel)
    {
        if (! isUsableShelf (shelfGain, cornerLevel))
            return {};

        const auto wc = std::tan (pi * frequency / rate);
        const auto c = wc * wc / cornerTerm (frequency, rate, shelfGain, cornerLevel);
        return { (shelfGain + c) / (1.0 + c),
                 (c - shelfGain) / (1.0 + c),
                 (c - 1.0) / (1.0 + c) };
    }
}

TwoShelfSection::TwoShelfSection() noexcept
{
    updateCoefficients();
}

void TwoShelfSection::setSampleRate (double newRate) noexcept
{
    if (newRate > 0.0)
    {
        sampleRate = newRate;
        samplePeriod = 1.0 / newRate;
        updateCoefficients();
    }
}

void TwoShelfSection::updateCoefficients() noexcept
{
    const auto low = makeLowShelf (lowFrequency, sampleRate, lowShelfGain, lowCornerLevel);
    const auto high = makeHighShelf (highFrequency, sampleRate, highShelfGain, highShelfGain / highLevelRatio);

    c.b0 = outputGain * low.b0 * high.b0;
    c.b1 = outputGain * (low.b0 * high.b1 + low.b1 * high.b0);
    c.b2 = outputGain * low.b1 * high.b1;
    c.a1 = low.a1 + high.a1;
    c.a2 = low.a1 * high.a1;
}

} // namespace tarn
