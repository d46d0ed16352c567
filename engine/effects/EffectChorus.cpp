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

/*  A stretch of one channel, given its oscillator's values, in steps that each
    run over the whole stretch: the read positions, the four neighbours of each
    read, the interpolation with the feedback, and the writes. The stretch is
    never longer than the shortest read distance, so no read in it meets a slot
    written in it; each sample takes exactly the operations of a
    sample-by-sample pass. */
void ChorusUnit::processStretch (const double* o, PowerOfTwoRing& ring, float* samples, int n, double base) noexcept
{
    double f[maxStretch], a[maxStretch], b[maxStretch], c[maxStretch], d[maxStretch];
    int index[maxStretch];

    const int length = ring.getLength();
    const int m = ring.mask;
    float* const data = ring.samples.getRawDataPointer();
    const int start = ring.writePosition;

    const double sweep = (double) depth * modulationScale;
    const double ringLength = (double) length;

    for (int j = 0; j < n; ++j)
    {
        double r = (double) ((start + j) & m) - ((o[j] + 1.0) * sweep + base);
        r += r < 0.0 ? ringLength : 0.0;

        // The ring is longer than the longest read distance, so r is not negative
        // and truncation rounds r + 0.5 down.
        const int i = (int) (r + 0.5);
        index[j] = i;
        f[j] = r - (double) i;
    }

    for (int j = 0; j < n; ++j)
    {
        const int i = index[j];
        a[j] = data[(length + i - 1) & m];
        b[j] = data[i & m];
        c[j] = data[(i + 1) & m];
        d[j] = data[(i + 2) & m];
    }

    // A non-finite sample would circulate in the feedback ring for good.
    float input[maxStretch], written[maxStretch];

    for (int j = 0; j < n; ++j)
        input[j] = tarn::finiteOrZero (samples[j]);

    const double g = feedback, wetShare = mix, dryShare = 1.0 - (double) mix;

    for (int j = 0; j < n; ++j)
    {
        const double x = f[j];
        const double wet = ((a[j] - 2.5 * b[j] + 2.0 * c[j] - 0.5 * d[j] + (1.5 * (b[j] - c[j]) + 0.5 * (d[j] - a[j])) * x) * x
                              + 0.5 * (c[j] - a[j])) * x + b[j];

        written[j] = tarn::flush ((float) (g * wet + (double) input[j]));
        samples[j] = (float) (wetShare * wet + dryShare * (double) input[j]);
    }

    for (int j = 0; j < n; ++j)
        data[(start + j) & m] = written[j];

    ring.writePosition = (start + n) & m;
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

    // The nearest read lies at least base - 2.5 samples behind the write position.
    const int stretch = juce::jlimit (1, maxStretch, (int) std::floor (base - 3.0));

    for (int done = 0; done < numSamples; done += stretch)
    {
        const int n = std::min (stretch, numSamples - done);
        double leftSweep[maxStretch], rightSweep[maxStretch];

        // The two recursions side by side, so that their chains overlap.
        for (int j = 0; j < n; ++j)
        {
            leftSweep[j] = leftOscillator.next();
            rightSweep[j] = rightOscillator.next();
        }

        processStretch (leftSweep, leftRing, left + done, n, base);
        processStretch (rightSweep, rightRing, right + done, n, base);
    }

    lfoPhase += (double) rate * tarn::twoPi / (double) sampleRate * numSamples;

    if (lfoPhase >= tarn::twoPi)
        lfoPhase = std::fmod (lfoPhase, tarn::twoPi);
}
