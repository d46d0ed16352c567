#include "engine/effects/EffectPhaser.h"
#include "tarn/TarnMath.h"

#include <cmath>

PhaserStage::PhaserStage (bool isRightChannel) noexcept
    : rightChannel (isRightChannel)
{
    // Sensible values for 44.1 kHz; the block render replaces them before the stage runs.
    updateCoefficients (0.4f, 44100.0);
}

float PhaserStage::rateInHz (float rateValue) noexcept
{
    const float v = tarn::clampUnit (rateValue);
    return 44100.0f / (2.0f / (std::pow (2.0f, -14.0f * (1.0f - v)) * 0.01f));
}

void PhaserStage::updateCoefficients (float rateValue, double sampleRate) noexcept
{
    const double sr = tarn::validRate (sampleRate);
    const float rate = rateInHz (rateValue);

    lowest  = 880.0 / (sr * 0.5);
    highest = 4400.0 / (sr * 0.5);

    if (rightChannel)
    {
        increment = (double) (rate * 0.7f) / sr * tarn::twoPi;
        feedback = 0.6;
    }
    else
    {
        increment = (double) rate / sr * tarn::twoPi;
        feedback = 0.7;
    }

    depth = 1.0;
}

void PhaserStage::reset() noexcept
{
    for (auto& s : states)
        s = 0.0;

    lastOutput = 0.0;

    if (! std::isfinite (phase))
        phase = 0.0;
}

void PhaserStage::process (float* samples, int numSamples) noexcept
{
    using tarn::flush;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = flush (samples[i] * 0.5f);

        const double l = std::sin (phase);
        phase += increment;

        if (phase >= tarn::twoPi)
        {
            phase -= tarn::twoPi;

            if (phase >= tarn::twoPi)   // only at absurdly low sample rates
                phase = std::fmod (phase, tarn::twoPi);
        }

        const double f = lowest + (highest - lowest) * (l + 1.0) * 0.5;
        const double a = (1.0 - f) / (1.0 + f);

        double u = flush (feedback * lastOutput + (double) x);
        double y = 0.0;

        for (auto& s : states)
        {
            y = s - a * u;
            s = flush (u + a * y);
            u = y;
        }

        if (! std::isfinite (y))
        {
            // A non-finite input would otherwise stay in the sections and the
            // feedback for good: start them again from silence.
            reset();
            samples[i] = 0.0f;
            continue;
        }

        lastOutput = y;
        samples[i] = (float) flush (y * depth + (double) x) + x;
    }
}
