#include "engine/effects/EffectDelay.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

//==============================================================================
DelayUnit::DelayUnit()
    : leftLine (new float[lineLength]),
      rightLine (new float[lineLength])
{
    clear();
}

void DelayUnit::clear() noexcept
{
    std::fill (leftLine.get(), leftLine.get() + lineLength, 0.0f);
    std::fill (rightLine.get(), rightLine.get() + lineLength, 0.0f);
    writePosition = 0;
    lastLeftRead = lastRightRead = 0.0f;
    filter.reset();
}

int DelayUnit::lengthInSamples (float timeSetting, int sync, double sampleRate, double tempo) noexcept
{
    const double time = tarn::clampUnit (timeSetting);
    const double sixteenth = sampleRate * 15.0 / tempo;
    const double length = sync != 0 ? time * 4.0 * sixteenth : time * sampleRate;

    // Limit in floating point first: the conversion to int is only defined in range.
    return (int) std::round (std::clamp (length, (double) minimumLength, (double) lineLength));
}

void DelayUnit::process (float* left, float* right, int numSamples,
                         const Settings& settings, float sampleRate, float tempo) noexcept
{
    using tarn::clampUnit;

    const double sr = tarn::validRate (sampleRate);
    const double bpm = (std::isfinite (tempo) && tempo > 0.0f) ? std::clamp ((double) tempo, 1.0, 1000.0) : 120.0;

    const float frequency = clampUnit (settings.filterFrequency);
    filter.design (VoiceFilter::lowPass, 20.0 + 22030.0 * (double) frequency, sr,
                   0.088 * (double) clampUnit (settings.filterResonance), 0.0, true);
    const bool filtered = frequency != 1.0f;

    // A low-pass with Q above 1/sqrt(2) peaks above unity near its corner: with the
    // resonance high that would lift the loop gain above 1 and the echoes would ring
    // for ever. Scale the feedback so that they always die away.
    float loopLimit = 1.0f;

    if (filtered)
    {
        const double q = 1.0 / filter.k;
        const double resonancePeak = q > std::sqrt (0.5) ? q / std::sqrt (1.0 - 1.0 / (4.0 * q * q)) : 1.0;
        const double peakGain = resonancePeak * filter.gain;

        if (peakGain > 1.0)
            loopLimit = (float) (1.0 / peakGain);
    }

    const float gL = 0.97f * clampUnit (settings.feedbackLeft) * loopLimit;
    const float gR = 0.97f * clampUnit (settings.feedbackRight) * loopLimit;

    const int lengthLeft  = lengthInSamples (settings.timeLeft,  settings.syncLeft,  sr, bpm);
    const int lengthRight = lengthInSamples (settings.timeRight, settings.syncRight, sr, bpm);
    const bool cross = settings.cross != 0;

    float* const lineL = leftLine.get();
    float* const lineR = rightLine.get();

    for (int i = 0; i < numSamples; ++i)
    {
        const int w = writePosition;
        const float rL = lineL[(w - lengthLeft) & lineMask];
        const float rR = lineR[(w - lengthRight) & lineMask];
        lastLeftRead = rL;
        lastRightRead = rR;

        float fL = cross ? gL * rR : gL * rL;
        float fR = cross ? gR * rL : gR * rR;

        if (filtered)
        {
            fL = filter.process (fL, 0);
            fR = filter.process (fR, 1);
        }

        // A non-finite input sample is dropped rather than kept circulating.
        lineL[w] = tarn::flush (fL + tarn::finiteOrZero (left[i]));
        lineR[w] = tarn::flush (fR + tarn::finiteOrZero (right[i]));

        left[i] = rL;
        right[i] = rR;

        // Kept wrapped, so the counter can run for any length of time.
        writePosition = (w + 1) & lineMask;
    }
}
