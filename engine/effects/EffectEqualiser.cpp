#include "engine/effects/EffectEqualiser.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

double EqualiserDynamics::Band::process (double x) noexcept
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

EqualiserDynamics::EqualiserDynamics()
{
    prepare (44100.0);
}

void EqualiserDynamics::designBand (Band& band, int kind, double frequency, double sampleRate, double q, double gainDb) noexcept
{
    if (kind != peaking && kind != lowShelf && kind != highShelf)
    {
        band.b0 = 1.0;
        band.b1 = band.b2 = band.a1 = band.a2 = 0.0;
        return;
    }

    // Past Nyquist the design turns unstable: keep the corner inside the band.
    const double sr = tarn::validRate (sampleRate);
    frequency = std::clamp (frequency, 1.0, 0.45 * sr);

    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = tarn::twoPi * frequency / sr;
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    const double B = 2.0 * std::sqrt (A) * alpha;

    double b0, b1, b2, a0, a1, a2;

    if (kind == peaking)
    {
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
    }
    else if (kind == lowShelf)
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * c + B);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - B);
        a0 = (A + 1.0) + (A - 1.0) * c + B;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - B;
    }
    else
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * c + B);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - B);
        a0 = (A + 1.0) - (A - 1.0) * c + B;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - B;
    }

    band.b0 = b0 / a0;
    band.b1 = b1 / a0;
    band.b2 = b2 / a0;
    band.a1 = a1 / a0;
    band.a2 = a2 / a0;
}

void EqualiserDynamics::prepare (double sampleRate) noexcept
{
    const double sr = tarn::validRate (sampleRate);

    designBand (bands[0], peaking, 100.0, sr, 1.0, 6.0);
    designBand (bands[1], lowShelf, 1000.0, sr, 1.0, 3.0);
    designBand (bands[2], highShelf, 10000.0, sr, 1.0, 4.0);

    const float perMs = (float) sr / 1000.0f;
    attack = (float) std::exp (-1.0 / (3.6 * (double) perMs));
    release = (float) std::exp (-1.0 / (150.0 * (double) perMs));
}

void EqualiserDynamics::reset() noexcept
{
    for (auto& b : bands)
        b.clear();

    gain = 0.0f;
}

void EqualiserDynamics::process (float* samples, int numSamples) noexcept
{
    EqualiserDynamics* const stages[] { this };
    float* const channels[] { samples };
    processChannels<1> (stages, channels, numSamples);
}

void EqualiserDynamics::processPair (EqualiserDynamics& left, EqualiserDynamics& right, float* leftSamples,
                                     float* rightSamples, int numSamples) noexcept
{
    EqualiserDynamics* const stages[] { &left, &right };
    float* const channels[] { leftSamples, rightSamples };
    processChannels<2> (stages, channels, numSamples);
}

/*  Every channel runs the same steps on its own values, in lockstep, so that
    the channels' chains of band and leveller steps can overlap. */
template <int numChannels>
void EqualiserDynamics::processChannels (EqualiserDynamics* const* stages, float* const* samples, int numSamples) noexcept
{
    const float threshold = (float) std::pow (10.0, -0.6);
    const float makeUp = (float) std::pow (10.0, 0.3);

    Band bands[numChannels][3];
    float gain[numChannels], attack[numChannels], release[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        for (int b = 0; b < 3; ++b)
            bands[c][b] = stages[c]->bands[b];

        gain[c] = stages[c]->gain;
        attack[c] = stages[c]->attack;
        release[c] = stages[c]->release;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float y[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = samples[c][i] + 1.0e-25f;
            y[c] = (float) bands[c][2].process (x);
        }

        for (int c = 0; c < numChannels; ++c)
            y[c] = (float) bands[c][1].process (y[c]);

        for (int c = 0; c < numChannels; ++c)
            y[c] = (float) bands[c][0].process (y[c]);

        for (int c = 0; c < numChannels; ++c)
        {
            if (! std::isfinite (y[c]))
            {
                // A non-finite input would otherwise stay in the band memories for good.
                for (auto& b : bands[c])
                    b.clear();

                if (! std::isfinite (gain[c]))
                    gain[c] = 0.0f;

                samples[c][i] = 0.0f;
                continue;
            }

            const float level = std::abs (y[c]);
            const float target = level > threshold ? threshold / level : 1.0f;
            const float coefficient = gain[c] > target ? attack[c] : release[c];
            gain[c] = (1.0f - coefficient) * target + coefficient * gain[c];

            float u = gain[c] * y[c] * makeUp;
            const float magnitude = std::abs (u);

            if (magnitude >= 0.75f)
                u = std::copysign (0.75f + 0.25f * std::tanh (4.0f * (magnitude - 0.75f)), u);

            samples[c][i] = u;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        for (int b = 0; b < 3; ++b)
            stages[c]->bands[b] = bands[c][b];

        stages[c]->gain = gain[c];
    }
}

//==============================================================================
void StereoRotation::setAngle (double degrees) noexcept
{
    if (! std::isfinite (degrees))
        degrees = 0.0;

    const double a = std::clamp (degrees, -90.0, 90.0) / 180.0 * tarn::pi;

    if (hasAngle && a == angle)
        return;

    hasAngle = true;
    angle = a;
    cosine = std::cos (a);
    negativeSine = std::sin (-a);
}

void StereoRotation::process (float* left, float* right, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i];
        const double r = right[i];
        left[i]  = (float) (l * cosine - r * negativeSine);
        right[i] = (float) (r * cosine + l * negativeSine);
    }
}
