#include "engine/effects/EffectReverb.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    int roundedLength (double samples) noexcept
    {
        return (int) std::clamp (std::round (samples), 0.0, (double) ReverbUnit::lineCapacity);
    }

    // Tap positions as fractions of a second (scaled by the size factor in the tank).
    const double leftAllPass2Taps[]  { 0.006, 0.041 };
    const double rightAllPass2Taps[] { 0.031, 0.011 };
    const double leftDelay1Taps[]    { 0.067, 0.011, 0.121 };
    const double leftDelay2Taps[]    { 0.036, 0.089 };
    const double rightDelay1Taps[]   { 0.0089, 0.099, 0.0 };
    const double rightDelay2Taps[]   { 0.067, 0.0041 };
    const double earlyLeftTaps[]     { 0.0199, 0.0219, 0.0354, 0.0389, 0.0414, 0.0692, 0.0 };
    const double earlyRightTaps[]    { 0.0099, 0.011, 0.0182, 0.0189, 0.0213, 0.0431, 0.0 };

    template <size_t n>
    constexpr int count (const double (&)[n]) noexcept { return (int) n; }
}

//==============================================================================
void ReverbUnit::Line::setLength (int newLength) noexcept
{
    length = std::clamp (newLength, 0, lineCapacity);
    usedExtent = std::max (usedExtent, std::max (length, 1));
}

void ReverbUnit::Line::setTaps (const double* fractions, int numFractions, double scale) noexcept
{
    numTaps = std::min (numFractions, maxTaps);

    for (int i = 0; i < numTaps; ++i)
        tapOffsets[i] = (int) std::round (fractions[i] * scale);
}

void ReverbUnit::Line::rewind() noexcept
{
    writeIndex = 0;

    // A tap that would lie outside a (very short) line wraps into it.
    for (int i = 0; i < numTaps; ++i)
        tapIndices[i] = length > 0 ? tapOffsets[i] % length : 0;
}

void ReverbUnit::Line::clear() noexcept
{
    std::fill (data, data + usedExtent, 0.0f);
    usedExtent = std::max (length, 1);
    rewind();
}

void ReverbUnit::Line::advance() noexcept
{
    if (++writeIndex >= length)
        writeIndex = 0;

    for (int i = 0; i < numTaps; ++i)
        if (++tapIndices[i] >= length)
            tapIndices[i] = 0;
}

float ReverbUnit::Line::allPass (float x) noexcept
{
    const float y = data[writeIndex] - coefficient * x;
    write (tarn::flush (x + coefficient * y));
    return y;
}

//==============================================================================
namespace
{
    float filterCoefficient (float cutoffHz) noexcept
    {
        // Run four times per sample, hence the 4 x 44100 in the frequency warp.
        return (float) (2.0 * std::sin (3.141592654 * (double) cutoffHz / (4.0 * 44100.0)));
    }
}

void ReverbUnit::FilterQuad::setCutoffs (float inputCutoffHz, float dampingCutoffHz) noexcept
{
    const float input = filterCoefficient (inputCutoffHz);
    const float damping = filterCoefficient (dampingCutoffHz);
    k = Lanes { input, input, damping, damping };
}

ReverbUnit::FilterQuad::Lanes ReverbUnit::FilterQuad::process (Lanes input) noexcept
{
    // The denormal flush of every step, lane by lane.
    auto flush = [] (Lanes v) { return (v + tarn::flushOffset) - tarn::flushOffset; };
    constexpr float q = 2.0f;

    for (int pass = 0; pass < 4; ++pass)
    {
        low = flush (low + k * band);
        const Lanes high = flush (input - low - q * band);
        band = flush (band + k * high);
    }

    return low;
}

//==============================================================================
ReverbUnit::ReverbUnit()
    : storage (new float[(size_t) numLines * (size_t) lineCapacity]())
{
    for (int i = 0; i < numLines; ++i)
        lines[i].data = storage.get() + (size_t) i * (size_t) lineCapacity;

    sampleRate = 44100.0f;

    for (auto& s : settings)
        s = -1.0f;

    reset();

    setParameter (damping, 0.0f);
    setParameter (density, 1.0f);
    setParameter (inputFrequency, 1.0f);
    setParameter (preDelay, 0.0f);
    setParameter (size, 1.0f);
    setParameter (decay, 0.5f);
    setParameter (outputGain, 1.0f);
    setParameter (mix, 0.3f);
    setParameter (earlyReflections, 0.5f);
}

void ReverbUnit::computeFixedLines() noexcept
{
    const double sr = sampleRate;
    const double diffuserTimes[] { 0.0048, 0.0036, 0.0127, 0.0093 };
    const float diffuserCoefficients[] { 0.75f, 0.75f, 0.625f, 0.625f };

    for (int i = 0; i < 4; ++i)
    {
        lines[diffuser1 + i].setLength (roundedLength (diffuserTimes[i] * sr));
        lines[diffuser1 + i].coefficient = diffuserCoefficients[i];
    }

    lines[earlyLeft].setLength (roundedLength (0.089 * sr));
    lines[earlyLeft].setTaps (earlyLeftTaps, count (earlyLeftTaps), sr);
    lines[earlyRight].setLength (roundedLength (0.069 * sr));
    lines[earlyRight].setTaps (earlyRightTaps, count (earlyRightTaps), sr);
}

void ReverbUnit::computeTankLines() noexcept
{
    const double scale = (double) sampleRate * (double) sizeFactor;

    lines[leftAllPass1].setLength (roundedLength (0.02 * scale));
    lines[leftAllPass2].setLength (roundedLength (0.06 * scale));
    lines[leftAllPass2].setTaps (leftAllPass2Taps, count (leftAllPass2Taps), scale);
    lines[rightAllPass1].setLength (roundedLength (0.03 * scale));
    lines[rightAllPass2].setLength (roundedLength (0.089 * scale));
    lines[rightAllPass2].setTaps (rightAllPass2Taps, count (rightAllPass2Taps), scale);

    lines[leftDelay1].setLength (roundedLength (0.15 * scale));
    lines[leftDelay1].setTaps (leftDelay1Taps, count (leftDelay1Taps), scale);
    lines[leftDelay2].setLength (roundedLength (0.12 * scale));
    lines[leftDelay2].setTaps (leftDelay2Taps, count (leftDelay2Taps), scale);
    lines[rightDelay1].setLength (roundedLength (0.14 * scale));
    lines[rightDelay1].setTaps (rightDelay1Taps, count (rightDelay1Taps), scale);
    lines[rightDelay2].setLength (roundedLength (0.11 * scale));
    lines[rightDelay2].setTaps (rightDelay2Taps, count (rightDelay2Taps), scale);
}

void ReverbUnit::clearTank() noexcept
{
    for (int i : { leftAllPass1, leftAllPass2, rightAllPass1, rightAllPass2,
                   leftDelay1, leftDelay2, rightDelay1, rightDelay2 })
        lines[i].clear();
}

void ReverbUnit::reset() noexcept
{
    computeFixedLines();
    computeTankLines();
    lines[preDelayLine].setLength (roundedLength (settings[preDelay]));

    for (auto& line : lines)
        line.clear();

    filters.clear();

    sampleCounter = 0;
    feedbackFromLeft = feedbackFromRight = 0.0f;
}

void ReverbUnit::setParameter (int kind, float value) noexcept
{
    if (kind < 0 || kind >= numParameters)
        return;

    // Settings above 1 would push coefficients past unity gain and make the tank explode.
    value = tarn::clampUnit (value);

    if (kind == damping)
        value = 1.0f - value;

    if (value == settings[kind])
        return;

    const float previous = settings[kind];
    settings[kind] = value;

    if (kind == size)
    {
        sizeFactor = 0.95f * value + 0.05f;
        computeTankLines();
        clearTank();
    }
    else if (kind == density && value >= 1.0f && previous < 1.0f)
    {
        // At a coefficient of exactly 1 the first tank all-passes store their own
        // output again and again: whatever they hold would ring for ever. Start
        // them empty so density 1 sounds as it does from a fresh start.
        lines[leftAllPass1].clear();
        lines[rightAllPass1].clear();
    }
}

void ReverbUnit::updateFilterCoefficients() noexcept
{
    filters.setCutoffs (smoothedInputCutoff, smoothedDampingCutoff);
}

void ReverbUnit::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    using tarn::flush;

    if (numSamples <= 0)
        return;

    const float targetInputCutoff = 100.0f + 18400.0f * settings[inputFrequency];
    const float targetDampingCutoff = 100.0f + 18400.0f * settings[damping];   // stored as 1 - damping
    const float targetPreDelay = settings[preDelay] * 200.0f * 44100.0f / 1000.0f;
    const float targetDecay = 0.005f + 0.7995f * settings[decay];
    const float targetMix = settings[mix];

    const float n = (float) numSamples;
    const float inputCutoffStep = (targetInputCutoff - smoothedInputCutoff) / n;
    const float dampingCutoffStep = (targetDampingCutoff - smoothedDampingCutoff) / n;
    const float preDelayStep = (targetPreDelay - smoothedPreDelay) / n;
    const float decayStep = (targetDecay - smoothedDecay) / n;
    const float mixStep = (targetMix - smoothedMix) / n;

    const float densityValue = settings[density];
    const float early = settings[earlyReflections];
    const float gain = settings[outputGain];

    lines[leftAllPass1].coefficient = densityValue;
    lines[rightAllPass1].coefficient = densityValue;

    auto& preLine = lines[preDelayLine];
    auto& el = lines[earlyLeft];
    auto& er = lines[earlyRight];
    auto& la1 = lines[leftAllPass1];
    auto& la2 = lines[leftAllPass2];
    auto& ra1 = lines[rightAllPass1];
    auto& ra2 = lines[rightAllPass2];
    auto& ld1 = lines[leftDelay1];
    auto& ld2 = lines[leftDelay2];
    auto& rd1 = lines[rightDelay1];
    auto& rd2 = lines[rightDelay2];

    for (int i = 0; i < numSamples; ++i)
    {
        // Non-finite input is dropped: the tank would otherwise hold it for good.
        const float L = tarn::finiteOrZero (inLeft[i]);
        const float R = tarn::finiteOrZero (inRight[i]);

        smoothedInputCutoff += inputCutoffStep;
        smoothedDampingCutoff += dampingCutoffStep;
        smoothedPreDelay += preDelayStep;
        smoothedDecay += decayStep;
        smoothedMix += mixStep;

        if (++sampleCounter >= 44)
        {
            sampleCounter = 0;
            updateFilterCoefficients();
        }

        const float d = smoothedDecay;
        const float decayDiffusion = std::clamp (d + 0.15f, 0.25f, 0.5f);
        la2.coefficient = decayDiffusion;
        ra2.coefficient = decayDiffusion;

        // The tank's delay outputs are what was written a line length ago, so
        // both damping filters can run here, beside the input filters.
        const auto filtered = filters.process (FilterQuad::Lanes { L, R, ld1.read(), rd1.read() });
        const float Lf = filtered[FilterQuad::inputLeft];
        const float Rf = filtered[FilterQuad::inputRight];

        // Early reflections.
        const float e0Left = el.read();
        el.write (0.5f * Lf + 0.3f * Rf);
        const float earlyOutLeft = 0.6f * el.tap (1) + e0Left + 0.4f * el.tap (2) + 0.3f * el.tap (3)
                                     + 0.3f * el.tap (4) + 0.1f * el.tap (5) + 0.1f * el.tap (6)
                                     + 0.5f * (0.2f * Rf + 0.4f * Lf);

        const float e0Right = er.read();
        er.write (0.3f * Lf + 0.5f * Rf);
        const float earlyOutRight = 0.6f * er.tap (1) + e0Right + 0.4f * er.tap (2) + 0.3f * er.tap (3)
                                      + 0.3f * er.tap (4) + 0.1f * er.tap (5) + 0.1f * er.tap (6)
                                      + 0.5f * (0.4f * Rf + 0.2f * Lf);

        // Pre-delay, whose length follows the smoothed setting sample by sample.
        const int preLength = (int) std::clamp (smoothedPreDelay, 0.0f, (float) lineCapacity);
        preLine.setLength (preLength);

        if (preLine.writeIndex >= std::max (preLength, 1))
            preLine.writeIndex = 0;

        const float p = preLine.read();
        preLine.write ((Lf + Rf) * 0.5f);

        float diffused = p;

        for (int k = diffuser1; k <= diffuser4; ++k)
            diffused = lines[k].allPass (diffused);

        // Left half of the tank.
        const float leftIn = la1.allPass (diffused + feedbackFromRight);
        ld1.write (leftIn);
        const float leftDamped = la2.allPass (filtered[FilterQuad::dampingLeft]);
        const float a = ld2.read();
        ld2.write (leftDamped);

        // Right half of the tank.
        const float rightIn = ra1.allPass (diffused + feedbackFromLeft);
        rd1.write (rightIn);
        const float rightDamped = ra2.allPass (filtered[FilterQuad::dampingRight]);
        const float b = rd2.read();
        rd2.write (rightDamped);

        feedbackFromLeft = a * d;
        feedbackFromRight = b * d;

        const float lateLeft = 0.6f * (rd1.tap (1) + rd1.tap (0) - ra2.tap (0) + rd2.tap (0)
                                         - ld1.tap (0) - la2.tap (0) - ld2.tap (0));
        const float lateRight = 0.6f * (ld1.tap (2) + ld1.tap (1) - la2.tap (1) + ld2.tap (1)
                                          - rd1.tap (2) - ra2.tap (1) - rd2.tap (1));

        const float wetMix = smoothedMix;
        outLeft[i]  = flush (((lateLeft * early + earlyOutLeft * (1.0f - early) - L) * wetMix + L) * gain);
        outRight[i] = flush (((lateRight * early + earlyOutRight * (1.0f - early) - R) * wetMix + R) * gain);
    }

    // Land exactly on the targets, so rounding in the ramps cannot drift.
    smoothedInputCutoff = targetInputCutoff;
    smoothedDampingCutoff = targetDampingCutoff;
    smoothedPreDelay = targetPreDelay;
    smoothedDecay = targetDecay;
    smoothedMix = targetMix;
}
