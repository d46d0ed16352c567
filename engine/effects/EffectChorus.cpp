#include "engine/effects/EffectChorus.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

void PowerOfTwoRing::setSize (int n)
{
    n = juce::jmax (0, n);

    if (n == requestedLength)
        return;

    requestedLength = n;

    if (n > 0)
    {
        const int length = juce::nextPowerOfTwo (n);
        samples.resize (length);    // shrinking gives storage back once it is well below capacity
        mask = length - 1;
    }
    else
    {
        samples.clear();
        mask = 0;
    }

    clear();
}

void PowerOfTwoRing::clear() noexcept
{
    writePosition = 0;
    std::fill (samples.begin(), samples.end(), 0.0f);
}

//==============================================================================
void ChorusUnit::Oscillator::start (double phase, double increment) noexcept
{
    w = increment;
    startPhase = phase;
    y2 = std::sin (phase - 2.0 * increment);
    y1 = std::sin (phase - increment);
    y0 = 0.0;
    coefficient = 2.0 * std::cos (increment);
}

double ChorusUnit::Oscillator::next() noexcept
{
    y0 = coefficient * y1 - y2;
    y2 = y1;
    y1 = y0;
    return y0;
}

//==============================================================================
ChorusUnit::ChorusUnit()
{
    prepare (44100.0);
}

void ChorusUnit::prepare (double hostSampleRate)
{
    sampleRate = (float) tarn::validRate (hostSampleRate);
    modulationScale = (double) sampleRate / 44100.0 * 256.0;

    const int length = (int) std::ceil ((double) sampleRate * 100.0 / 1000.0)
                         + 2 * (int) std::ceil (modulationScale) + 3;
    leftRing.setSize (length);
    rightRing.setSize (length);

    setLfoPhase (0.0f);
}

void ChorusUnit::reset() noexcept
{
    lfoPhase = 0.0;
    leftRing.clear();
    rightRing.clear();
    setLfoPhase (0.0f);
}

void ChorusUnit::setLfoPhase (float phase) noexcept
{
    if (phase != -1.0f)
        lfoPhase = (double) phase * tarn::twoPi;

    const double w = (double) rate / (double) sampleRate * tarn::twoPi;
    leftOscillator.start (lfoPhase, w);
    rightOscillator.start (lfoPhase + (double) stereoOffset, w);
}

float ChorusUnit::processSample (Oscillator& osc, PowerOfTwoRing& ring, float input, double base) noexcept
{
    const double o = osc.next();
    const int length = ring.getLength();
    const int m = ring.mask;
    const float* data = ring.samples.getRawDataPointer();

    double r = (double) ring.writePosition - ((o + 1.0) * (double) depth * modulationScale + base);

    if (r < 0.0)
        r += (double) length;

    const int i = (int) std::floor (r + 0.5);
    const double f = r - (double) i;

    const double a = data[(length + i - 1) & m];
    const double b = data[i & m];
    const double c = data[(i + 1) & m];
    const double d = data[(i + 2) & m];

    const double wet = ((a - 2.5 * b + 2.0 * c - 0.5 * d + (1.5 * (b - c) + 0.5 * (d - a)) * f) * f
                          + 0.5 * (c - a)) * f + b;

    ring.samples.getRawDataPointer()[ring.writePosition]
        = tarn::flush ((float) ((double) feedback * wet + (double) input));
    ring.writePosition = (ring.writePosition + 1) & m;

    return (float) ((double) mix * wet + (1.0 - (double) mix) * (double) input);
}

void ChorusUnit::process (float* left, float* right, int numSamples,
                          float delaySetting, float rateSetting, float depthSetting,
                          float feedbackSetting, float phaseSetting, float mixSetting) noexcept
{
    using tarn::clampUnit;

    const float delayValue = clampUnit (delaySetting);
    delay = 100.0f * delayValue * delayValue;
    depth = clampUnit (depthSetting);
    feedback = juce::jlimit (-0.999f, 0.999f, 2.0f * clampUnit (feedbackSetting) - 1.0f);
    mix = clampUnit (mixSetting);

    const float newRate = 0.1f + 9.9f * clampUnit (rateSetting);
    const float newOffset = clampUnit (phaseSetting) * juce::MathConstants<float>::pi;

    if (newRate != rate || newOffset != stereoOffset)
    {
        rate = newRate;
        stereoOffset = newOffset;
        setLfoPhase (-1.0f);
    }

    if (numSamples <= 0 || leftRing.getLength() == 0 || rightRing.getLength() == 0)
        return;

    const double base = (double) sampleRate * (double) delay * 0.001 + 2.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample would circulate in the feedback ring for good.
        left[i]  = processSample (leftOscillator,  leftRing,  tarn::finiteOrZero (left[i]),  base);
        right[i] = processSample (rightOscillator, rightRing, tarn::finiteOrZero (right[i]), base);
    }

    lfoPhase += (double) rate * tarn::twoPi / (double) sampleRate * numSamples;

    if (lfoPhase >= tarn::twoPi)
        lfoPhase = std::fmod (lfoPhase, tarn::twoPi);
}
