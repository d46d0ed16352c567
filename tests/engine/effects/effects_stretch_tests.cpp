// The master effects process their blocks in stretches, chunks and vector lanes.
// Each must give exactly the samples of the plain sample-by-sample form it
// replaced, kept here as the reference: the same operations in the same order,
// so every output bit must match, whatever the settings and however the host
// cuts its blocks.
#include <catch2/catch.hpp>

#include <juce_core/juce_core.h>

#include "engine/effects/EffectBitReducer.h"
#include "engine/effects/EffectChorus.h"
#include "engine/effects/EffectEqualiser.h"
#include "engine/effects/EffectPhaser.h"
#include "engine/effects/EffectReverb.h"
#include "engine/effects/MasterChain.h"
#include "support/AllocationCounter.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
namespace reference
{
// Each sample passes through the input filters, feeds the early lines, then goes through the
// pre-delay and four diffusers into a tank of two halves that feed each other. Settings are only
// targets: process ramps to them over one call, so the length of a block affects the samples. Any
// comparison must therefore cut both sides into the same blocks.
class ReferenceReverb
{
public:
    // These values index settings. The reverb test sends ReverbUnit's enumerators to this class as
    // plain ints, so both lists must keep the same order.
    enum Parameter
    {
        damping = 0,
        density,
        inputFrequency,
        decay,
        preDelay,
        size,
        outputGain,
        mix,
        earlyReflections,
        numParameters
    };

    static constexpr int lineCapacity = 96000;
    // Must equal the number of entries in LineIndex (4 diffusers, 4 tank all-passes, 1 pre-delay,
    // 4 tank delays, 2 early lines), because the enumerators index lines directly.
    static constexpr int numLines = 15;

    ReferenceReverb();

    void setParameter (int kind, float value) noexcept;

    void reset() noexcept;

    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

private:
    static constexpr int maxTaps = 7;

    // A circular delay. writeIndex stands on the oldest sample, so read() before write() gives
    // what was stored length samples ago. The taps move in step with writeIndex, ahead of it by
    // their offset, so a larger offset means a shorter delay. The storage belongs to
    // ReferenceReverb.
    struct Line
    {
        float* data = nullptr;
        int length = 0;
        int writeIndex = 0;
        int numTaps = 0;
        int tapOffsets[maxTaps] {};
        int tapIndices[maxTaps] {};
        float coefficient = 0.0f;
        int usedExtent = 0;     // how much of the storage may hold sound

        void setLength (int newLength) noexcept;
        void setTaps (const double* fractions, int count, double scale) noexcept;
        void rewind() noexcept;
        void clear() noexcept;
        void advance() noexcept;

        float read() const noexcept             { return data[writeIndex]; }
        float tap (int index) const noexcept    { return data[tapIndices[index]]; }
        void write (float v) noexcept           { data[writeIndex] = v; advance(); }
        float allPass (float x) noexcept;
    };

    // Four low-pass filters run side by side in one 16-byte vector of floats. The Lane order must
    // agree with the order in which setCutoffs fills k and process in the reverb fills its input.
    struct FilterQuad
    {
        typedef float Lanes __attribute__ ((vector_size (16)));

        enum Lane { inputLeft = 0, inputRight, dampingLeft, dampingRight };

        Lanes low {}, band {}, k {};

        void setCutoffs (float inputCutoffHz, float dampingCutoffHz) noexcept;
        Lanes process (Lanes input) noexcept;
        // Leaves k alone, so the filters keep their cutoffs after a reset.
        void clear() noexcept                   { low = band = Lanes {}; }
    };

    enum LineIndex
    {
        diffuser1 = 0, diffuser2, diffuser3, diffuser4,
        leftAllPass1, leftAllPass2, rightAllPass1, rightAllPass2,
        preDelayLine,
        leftDelay1, leftDelay2, rightDelay1, rightDelay2,
        earlyLeft, earlyRight
    };

    void computeFixedLines() noexcept;
    void computeTankLines() noexcept;
    void clearTank() noexcept;
    void updateFilterCoefficients() noexcept;

    std::unique_ptr<float[]> storage;
    Line lines[numLines];
    FilterQuad filters;

    float sampleRate = 44100.0f;
    float sizeFactor = 1.0f;
    float settings[numParameters];

    // These start at 0, so the first block of a new reverb ramps up from nothing, mix included.
    // reset() does not touch them.
    float smoothedInputCutoff = 0.0f, smoothedDampingCutoff = 0.0f, smoothedPreDelay = 0.0f,
          smoothedDecay = 0.0f, smoothedMix = 0.0f;
    int sampleCounter = 0;
    // Outputs of the two tank halves from the previous sample, already scaled by the decay.
    float feedbackFromLeft = 0.0f, feedbackFromRight = 0.0f;
};

namespace
{
    // Example: 0.0048 s at 44100 Hz is 211.68 samples, which gives a line of 212. The clamp keeps
    // each length inside the line's share of the storage.
    int roundedLength (double samples) noexcept
    {
        return (int) std::clamp (std::round (samples), 0.0, (double) ReferenceReverb::lineCapacity);
    }

    // Tap positions as fractions of a second (scaled by the size factor in the tank).
    const double leftAllPass2Taps[]  { 0.006, 0.041 };
    const double rightAllPass2Taps[] { 0.031, 0.011 };
    const double leftDelay1Taps[]    { 0.067, 0.011, 0.121 };
    const double leftDelay2Taps[]    { 0.036, 0.089 };
    const double rightDelay1Taps[]   { 0.0089, 0.099, 0.0 };
    const double rightDelay2Taps[]   { 0.067, 0.0041 };
    // Seven entries fill maxTaps exactly; setTaps drops whatever goes beyond that.
    const double earlyLeftTaps[]     { 0.0199, 0.0219, 0.0354, 0.0389, 0.0414, 0.0692, 0.0 };
    const double earlyRightTaps[]    { 0.0099, 0.011, 0.0182, 0.0189, 0.0213, 0.0431, 0.0 };

    template <size_t n>
    constexpr int count (const double (&)[n]) noexcept { return (int) n; }
}

//==============================================================================
void ReferenceReverb::Line::setLength (int newLength) noexcept
{
    length = std::clamp (newLength, 0, lineCapacity);
    // The extent only grows here, so after a line is shortened the next clear() still wipes the
    // old sound beyond its new end. It is at least 1 because a line of length 0 still uses its
    // first cell.
    usedExtent = std::max (usedExtent, std::max (length, 1));
}

void ReferenceReverb::Line::setTaps (const double* fractions, int numFractions, double scale) noexcept
{
    numTaps = std::min (numFractions, maxTaps);

    for (int i = 0; i < numTaps; ++i)
        tapOffsets[i] = (int) std::round (fractions[i] * scale);
}

// Puts the taps back at their distance from the write position. It has to follow a change of
// length or taps, since advance() only moves the indices on and never restores their spacing.
void ReferenceReverb::Line::rewind() noexcept
{
    writeIndex = 0;

    // A tap that would lie outside a (very short) line wraps into it.
    for (int i = 0; i < numTaps; ++i)
        tapIndices[i] = length > 0 ? tapOffsets[i] % length : 0;
}

void ReferenceReverb::Line::clear() noexcept
{
    // Wiping only the part that was used avoids touching all 96000 cells of each line whenever the
    // size changes.
    std::fill (data, data + usedExtent, 0.0f);
    usedExtent = std::max (length, 1);
    rewind();
}

void ReferenceReverb::Line::advance() noexcept
{
    // With a length of 0 the index returns to 0 at once, so lengths 0 and 1 both delay by one
    // sample.
    if (++writeIndex >= length)
        writeIndex = 0;

    for (int i = 0; i < numTaps; ++i)
        if (++tapIndices[i] >= length)
            tapIndices[i] = 0;
}

// The old sample must be read before write() replaces it. Example with coefficient 0.75 and an
// empty line: an input of 1 returns -0.75 and stores 1 - 0.5625 = 0.4375, which comes back out one
// line length later.
float ReferenceReverb::Line::allPass (float x) noexcept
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

// At the highest cutoff process can ask for, 18500 Hz, the coefficient is about 0.647; at 0 Hz it
// is 0 and the filter stands still.
void ReferenceReverb::FilterQuad::setCutoffs (float inputCutoffHz, float dampingCutoffHz) noexcept
{
    const float input = filterCoefficient (inputCutoffHz);
    const float damping = filterCoefficient (dampingCutoffHz);
    k = Lanes { input, input, damping, damping };
}

ReferenceReverb::FilterQuad::Lanes ReferenceReverb::FilterQuad::process (Lanes input) noexcept
{
    // The denormal flush of every step, lane by lane.
    auto flush = [] (Lanes v) { return (v + tarn::flushOffset) - tarn::flushOffset; };
    constexpr float q = 2.0f;

    for (int pass = 0; pass < 4; ++pass)
    {
        // Each step uses the result of the one before: the new low goes into high, and the new
        // high goes into band. Reordering or regrouping these sums would change the last bits of
        // the output.
        low = flush (low + k * band);
        const Lanes high = flush (input - low - q * band);
        band = flush (band + k * high);
    }

    return low;
}

//==============================================================================
ReferenceReverb::ReferenceReverb()
    : storage (new float[(size_t) numLines * (size_t) lineCapacity]())
{
    // Cuts the single allocation into equal shares, one per line. No later call allocates or moves
    // them.
    for (int i = 0; i < numLines; ++i)
        lines[i].data = storage.get() + (size_t) i * (size_t) lineCapacity;

    sampleRate = 44100.0f;

    // No clamped value can equal -1, so the first setParameter call of each kind below gets past
    // the test for unchanged values and takes effect.
    for (auto& s : settings)
        s = -1.0f;

    reset();

    // Stored as 1 because setParameter inverts damping, which puts the damping filters at their
    // highest cutoff.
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

// These lines follow the sample rate but not the size setting, so only reset() needs to lay them
// out.
void ReferenceReverb::computeFixedLines() noexcept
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

// Changes lengths and tap offsets but not the running indices or the sound in the lines. Both
// callers clear the lines afterwards, which rewinds them to the new layout.
void ReferenceReverb::computeTankLines() noexcept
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

// Covers only the lines whose length depends on the size. The pre-delay, diffusers and early lines
// play on when the size changes.
void ReferenceReverb::clearTank() noexcept
{
    for (int i : { leftAllPass1, leftAllPass2, rightAllPass1, rightAllPass2,
                   leftDelay1, leftDelay2, rightDelay1, rightDelay2 })
        lines[i].clear();
}

// Lengths are set before the lines are cleared, because clear() places the taps by them. The
// smoothed settings and filter coefficients survive, so the next block ramps on from where the
// last one ended.
void ReferenceReverb::reset() noexcept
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

// Unknown kinds are ignored. Most settings are only stored here and picked up by the next process
// call; size, and density on reaching 1, act on the lines at once.
void ReferenceReverb::setParameter (int kind, float value) noexcept
{
    if (kind < 0 || kind >= numParameters)
        return;

    // Settings above 1 would push coefficients past unity gain and make the tank explode.
    value = tarn::clampUnit (value);

    // Inverted before the comparison below, because the stored value is the inverted one.
    if (kind == damping)
        value = 1.0f - value;

    // Sending the same size again must not empty the tank. The reverb test relies on this when it
    // repeats all settings in the middle of a signal.
    if (value == settings[kind])
        return;

    const float previous = settings[kind];
    settings[kind] = value;

    if (kind == size)
    {
        // Maps 0 to 1 onto 0.05 to 1, so the tank never shrinks to nothing. At size 0 the 0.15 s
        // line becomes 0.15 * 2205 = 330.75, that is 331 samples.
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

void ReferenceReverb::updateFilterCoefficients() noexcept
{
    filters.setCutoffs (smoothedInputCutoff, smoothedDampingCutoff);
}

void ReferenceReverb::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    using tarn::flush;

    // An empty block must return before the divisions by n below, and it leaves the ramps where
    // they were.
    if (numSamples <= 0)
        return;

    const float targetInputCutoff = 100.0f + 18400.0f * settings[inputFrequency];
    const float targetDampingCutoff = 100.0f + 18400.0f * settings[damping];   // stored as 1 - damping
    // The longest pre-delay is 200 ms, or 8820 samples. A setting of 0.0001 gives 0.882, which is
    // cut to length 0 below and still delays by one sample.
    const float targetPreDelay = settings[preDelay] * 200.0f * 44100.0f / 1000.0f;
    // Runs from 0.005 to 0.8045. It stays below 1, so the sound loses level each time it crosses
    // from one tank half to the other.
    const float targetDecay = 0.005f + 0.7995f * settings[decay];
    const float targetMix = settings[mix];

    // Each ramp spreads over the whole call, so a block of one sample jumps straight to the
    // targets.
    const float n = (float) numSamples;
    const float inputCutoffStep = (targetInputCutoff - smoothedInputCutoff) / n;
    const float dampingCutoffStep = (targetDampingCutoff - smoothedDampingCutoff) / n;
    const float preDelayStep = (targetPreDelay - smoothedPreDelay) / n;
    const float decayStep = (targetDecay - smoothedDecay) / n;
    const float mixStep = (targetMix - smoothedMix) / n;

    const float densityValue = settings[density];
    const float early = settings[earlyReflections];
    const float gain = settings[outputGain];

    // Density is taken over at the start of a block without a ramp, unlike the settings above.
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

        // The counter carries on from block to block, so the cutoffs are renewed every 44 samples
        // however the blocks are cut. In a new reverb the coefficients are still 0 for the first
        // 43 samples, and the filters give silence until the 44th.
        if (++sampleCounter >= 44)
        {
            sampleCounter = 0;
            updateFilterCoefficients();
        }

        const float d = smoothedDecay;
        // The second all-pass of each half follows the decay within limits: the lowest decay of
        // 0.005 gives 0.155, raised to 0.25, while the default of about 0.405 gives 0.555, cut to
        // 0.5.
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

        // The line may just have become shorter than the write position. Without this wrap the
        // read and the write would land beyond its end.
        if (preLine.writeIndex >= std::max (preLength, 1))
            preLine.writeIndex = 0;

        const float p = preLine.read();
        preLine.write ((Lf + Rf) * 0.5f);

        // The four diffusers run in series, each fed with the output of the one before, so they
        // cannot be computed side by side for the same sample.
        float diffused = p;

        for (int k = diffuser1; k <= diffuser4; ++k)
            diffused = lines[k].allPass (diffused);

        // Left half of the tank.
        const float leftIn = la1.allPass (diffused + feedbackFromRight);
        ld1.write (leftIn);
        const float leftDamped = la2.allPass (filtered[FilterQuad::dampingLeft]);
        // Taken before the write below, so it is the sample from a full line length ago; it
        // becomes the feedback into the other half.
        const float a = ld2.read();
        ld2.write (leftDamped);

        // Right half of the tank.
        const float rightIn = ra1.allPass (diffused + feedbackFromLeft);
        rd1.write (rightIn);
        const float rightDamped = ra2.allPass (filtered[FilterQuad::dampingRight]);
        const float b = rd2.read();
        rd2.write (rightDamped);

        // Both values are set only after both halves have run. Setting the left one earlier would
        // let the right half hear the current sample while the left half hears the previous one.
        feedbackFromLeft = a * d;
        feedbackFromRight = b * d;

        // The taps are read after all writes of this sample, so a tap reaches back length - offset
        // - 1 samples. Example at size 1: leftDelay1 has 6615 cells and its first tap an offset of
        // 2955, which gives 3659 samples. Moving this sum above the writes would shift each tap by
        // one.
        const float lateLeft = 0.6f * (rd1.tap (1) + rd1.tap (0) - ra2.tap (0) + rd2.tap (0)
                                         - ld1.tap (0) - la2.tap (0) - ld2.tap (0));
        const float lateRight = 0.6f * (ld1.tap (2) + ld1.tap (1) - la2.tap (1) + ld2.tap (1)
                                          - rd1.tap (2) - ra2.tap (1) - rd2.tap (1));

        const float wetMix = smoothedMix;
        // The output may share its buffers with the input, as it does in the tests: both input
        // samples were copied to L and R before anything is written. The dry part is that copy,
        // with non-finite values already replaced.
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

//==============================================================================
class ReferenceChorus
{
public:
    ReferenceChorus();

    void prepare (double hostSampleRate);

    void reset() noexcept;

    // The phase is given in turns, so 0.5 is half a cycle. The value -1 keeps the running phase
    // and only restarts the oscillators with the current rate and offset.
    void setLfoPhase (float phase) noexcept;

    void process (float* left, float* right, int numSamples,
                  float delaySetting, float rateSetting, float depthSetting,
                  float feedbackSetting, float phaseSetting, float mixSetting) noexcept;

    float getRateHz() const noexcept          { return rate; }
    float getFeedback() const noexcept        { return feedback; }
    float getDelayMs() const noexcept         { return delay; }
    int getRingLength() const noexcept        { return leftRing.getLength(); }

private:
    // Makes a sine without calling sin per sample, from sin(p) = 2 cos(w) sin(p - w) - sin(p -
    // 2w). start() loads the two values before the phase, so the first next() gives the sine of
    // the phase itself. Rounding builds up in the recursion, so a faster form must restart it at
    // the same samples to stay identical.
    struct Oscillator
    {
        double w = 0.0, startPhase = 0.0, y2 = 0.0, y1 = 0.0, y0 = 0.0, coefficient = 2.0;

        void start (double phase, double increment) noexcept;
        double next() noexcept;
    };

    float processSample (Oscillator&, PowerOfTwoRing&, float input, double base) noexcept;

    float sampleRate = 44100.0f;
    float rate = 0.1f;
    float stereoOffset = 0.0f;
    float depth = 1.0f;
    float feedback = 0.0f;
    float delay = 0.0f;
    float mix = 1.0f;
    double modulationScale = 256.0;
    double lfoPhase = 0.0;
    Oscillator leftOscillator, rightOscillator;
    PowerOfTwoRing leftRing, rightRing;

};

//==============================================================================
void ReferenceChorus::Oscillator::start (double phase, double increment) noexcept
{
    w = increment;
    startPhase = phase;
    y2 = std::sin (phase - 2.0 * increment);
    y1 = std::sin (phase - increment);
    y0 = 0.0;
    coefficient = 2.0 * std::cos (increment);
}

double ReferenceChorus::Oscillator::next() noexcept
{
    y0 = coefficient * y1 - y2;
    y2 = y1;
    y1 = y0;
    return y0;
}

//==============================================================================
ReferenceChorus::ReferenceChorus()
{
    prepare (44100.0);
}

void ReferenceChorus::prepare (double hostSampleRate)
{
    sampleRate = (float) tarn::validRate (hostSampleRate);
    // Half the width of the full sweep in samples: 256 at 44100 Hz, about 278.6 at 48000 Hz. It
    // scales with the rate so the sweep lasts equally long.
    modulationScale = (double) sampleRate / 44100.0 * 256.0;

    // Room for the longest delay of 100 ms, the full sweep and a few neighbours for the
    // interpolation. At 44100 Hz this asks for 4410 + 512 + 3 = 4925 samples.
    const int length = (int) std::ceil ((double) sampleRate * 100.0 / 1000.0)
                         + 2 * (int) std::ceil (modulationScale) + 3;
    leftRing.setSize (length);
    rightRing.setSize (length);

    setLfoPhase (0.0f);
}

void ReferenceChorus::reset() noexcept
{
    lfoPhase = 0.0;
    leftRing.clear();
    rightRing.clear();
    setLfoPhase (0.0f);
}

void ReferenceChorus::setLfoPhase (float phase) noexcept
{
    if (phase != -1.0f)
        lfoPhase = (double) phase * tarn::twoPi;

    // Phase step per sample in radians. It depends on the sample rate, which is why prepare sets
    // the rate before it calls this method.
    const double w = (double) rate / (double) sampleRate * tarn::twoPi;
    leftOscillator.start (lfoPhase, w);
    rightOscillator.start (lfoPhase + (double) stereoOffset, w);
}

float ReferenceChorus::processSample (Oscillator& osc, PowerOfTwoRing& ring, float input, double base) noexcept
{
    const double o = osc.next();
    const int length = ring.getLength();
    const int m = ring.mask;
    const float* data = ring.samples.getRawDataPointer();

    // The oscillator's range of -1 to 1 becomes 0 to 2, so the sweep only ever lengthens the
    // delay: at full depth and 44100 Hz by 0 to 512 samples on top of base.
    double r = (double) ring.writePosition - ((o + 1.0) * (double) depth * modulationScale + base);

    if (r < 0.0)
        r += (double) length;

    // Rounds to the nearest sample, so f lies between -0.5 and 0.5: a position of 10.7 gives i =
    // 11 and f = -0.3. Right after a wrap i can equal the ring length, and the masks below bring
    // it back to 0.
    const int i = (int) std::floor (r + 0.5);
    const double f = r - (double) i;

    const double a = data[(length + i - 1) & m];
    const double b = data[i & m];
    const double c = data[(i + 1) & m];
    const double d = data[(i + 2) & m];

    // A cubic through four neighbouring samples, which gives exactly b when f is 0. It is computed
    // in double and in this nesting; another grouping would round differently.
    const double wet = ((a - 2.5 * b + 2.0 * c - 0.5 * d + (1.5 * (b - c) + 0.5 * (d - a)) * f) * f
                          + 0.5 * (c - a)) * f + b;

    // The write comes after the four reads, so the old cell is still there for them. The value is
    // narrowed to float before the flush, not after it.
    ring.samples.getRawDataPointer()[ring.writePosition]
        = tarn::flush ((float) ((double) feedback * wet + (double) input));
    ring.writePosition = (ring.writePosition + 1) & m;

    return (float) ((double) mix * wet + (1.0 - (double) mix) * (double) input);
}

void ReferenceChorus::process (float* left, float* right, int numSamples,
                          float delaySetting, float rateSetting, float depthSetting,
                          float feedbackSetting, float phaseSetting, float mixSetting) noexcept
{
    using tarn::clampUnit;

    const float delayValue = clampUnit (delaySetting);
    // Squared for finer control at short delays: a setting of 0.18 gives 3.24 ms, 1 gives 100 ms.
    delay = 100.0f * delayValue * delayValue;
    depth = clampUnit (depthSetting);
    // The setting is centred, so 0.5 means no feedback and 0.7 means 0.4. The limit just below 1
    // keeps the ring from repeating its content without loss.
    feedback = juce::jlimit (-0.999f, 0.999f, 2.0f * clampUnit (feedbackSetting) - 1.0f);
    mix = clampUnit (mixSetting);

    const float newRate = 0.1f + 9.9f * clampUnit (rateSetting);
    const float newOffset = clampUnit (phaseSetting) * juce::MathConstants<float>::pi;

    // Restarts only on a real change. As lfoPhase has followed the oscillators up to the end of
    // the last block, a new rate continues the sweep from where it stood.
    if (newRate != rate || newOffset != stereoOffset)
    {
        rate = newRate;
        stereoOffset = newOffset;
        setLfoPhase (-1.0f);
    }

    // Comes after the settings on purpose of order: an empty block still takes over a new rate and
    // restarts the oscillators.
    if (numSamples <= 0 || leftRing.getLength() == 0 || rightRing.getLength() == 0)
        return;

    const double base = (double) sampleRate * (double) delay * 0.001 + 2.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample would circulate in the feedback ring for good.
        left[i]  = processSample (leftOscillator,  leftRing,  tarn::finiteOrZero (left[i]),  base);
        right[i] = processSample (rightOscillator, rightRing, tarn::finiteOrZero (right[i]), base);
    }

    // Keeps count of how far the oscillators have moved, for the next restart. The oscillators
    // themselves run on untouched, so this sum and their own recursion round separately.
    lfoPhase += (double) rate * tarn::twoPi / (double) sampleRate * numSamples;

    if (lfoPhase >= tarn::twoPi)
        lfoPhase = std::fmod (lfoPhase, tarn::twoPi);
}

//==============================================================================
class ReferenceSaturation
{
public:
    void process (float* left, float* right, int numSamples, float drive, float sampleRate) noexcept;

    void clear() noexcept;

    float getInputGain() const noexcept         { return inputGain; }
    float getCompensation() const noexcept      { return compensation; }
    float getSmoothingCoefficient() const noexcept { return a; }
    float getHighPassCoefficient() const noexcept  { return b; }
    int getTap1() const noexcept                { return tap1; }
    int getTap2() const noexcept                { return tap2; }

private:
    // The ring wraps at historyUsed, not at historySize; all indices into the history are taken
    // modulo 1000.
    static constexpr int historySize = 1024;
    static constexpr int historyUsed = 1000;

    struct ChannelState
    {
        float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f, h = 0.0f;
        bool silentInput = true;    // the filters received only zeros in this block

        void clear() noexcept  { y1 = y2 = y3 = y4 = h = 0.0f; }
        bool isFinite() const noexcept;
    };

    float processSample (float x, ChannelState&, float* history, float K) noexcept;
    void updateDrive (float drive) noexcept;
    void updateRate (float sampleRate) noexcept;

    float driveKey = 0.0f;
    // Needed beside driveKey because a drive of 1 gives the key 0, which is also the starting
    // value and would otherwise look unchanged.
    bool hasDrive = false;
    float rate = 0.0f;          // 0 until the first call, so any real rate designs the filters
    float inputGain = 1.0f;
    float compensation = 1.0f;
    float a = 0.0f;
    float b = 0.0f;
    ChannelState leftState, rightState;
    float history[2][historySize] {};
    // Shared by both channels and counted downwards, so position + tap points at the sample from
    // tap steps ago.
    int position = 0;
    int tap1 = 0, tap2 = 0;
};

bool ReferenceSaturation::ChannelState::isFinite() const noexcept
{
    return std::isfinite (y1) && std::isfinite (y2) && std::isfinite (y3)
        && std::isfinite (y4) && std::isfinite (h);
}

// Empties the sound but keeps position, gains and filter coefficients, so the next block needs no
// new design.
void ReferenceSaturation::clear() noexcept
{
    leftState.clear();
    rightState.clear();

    for (auto& channel : history)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

// The key runs from 0.5 at drive 0 to 0 at drive 1. Drive 0 gives an input gain of 0.1 and a
// compensation of about 19.5; drive 1 gives 100 and about 1.08, so the level stays in a similar
// range. The cached key saves the pow call while the drive rests.
void ReferenceSaturation::updateDrive (float drive) noexcept
{
    const float key = (1.0f - drive) * 0.5f;

    if (hasDrive && key == driveKey)
        return;

    hasDrive = true;
    inputGain = std::pow (10.0f, 2.0f - 6.0f * key);
    compensation = (key * key * key * key * 150.0f + 0.55f) * 1.96f;
    driveKey = key;
}

void ReferenceSaturation::updateRate (float sampleRate) noexcept
{
    if (sampleRate == rate)
        return;

    const double sr = sampleRate;
    constexpr double k = 0.003998;

    // Returns the smaller root of k z^2 - 2 m z + k = 0. The two roots multiply to 1, so this one
    // is below 1 and makes a stable one-pole filter. At 44100 Hz it gives about 0.64 for a and
    // 0.992 for b.
    auto coefficient = [sr, k] (double frequency)
    {
        const double w = frequency / sr;
        const double m = 2.0 - 1.996002 * std::cos (w);
        return (m - std::sqrt (m * m - k * k)) / k;
    };

    a = (float) coefficient (896.095);
    b = (float) coefficient (16.175);
    // The taps keep their time distance across rates: 6 and 37 samples at 44100 Hz, 26 and 161 at
    // 192000 Hz. The clamp keeps them inside the history.
    tap1 = std::clamp ((int) std::lround (sr / 7345.0), 0, historyUsed - 1);
    tap2 = std::clamp ((int) std::lround (sr / 1193.0), 0, historyUsed - 1);
    rate = sampleRate;
}

float ReferenceSaturation::processSample (float x, ChannelState& st, float* hist, float K) noexcept
{
    using tarn::flush;

    float s = tarn::finiteOrZero (x) * inputGain;
    // Bends the signal smoothly and keeps it within -1 to 1: a driven value of 50 becomes 50 / 51,
    // about 0.98.
    s = s / (std::abs (s) + 1.0f);

    // Stored before the taps are read, so a tap clamped to 0 would see the current sample and not
    // one from a full ring ago.
    hist[position] = s;
    const float c = s - 0.53f * hist[(position + tap1) % historyUsed]
                      + 0.21f * hist[(position + tap2) % historyUsed];

    // Tests c, not the input: after the input falls silent, the flag stays false until the zeros
    // have passed both taps.
    st.silentInput = st.silentInput && c == 0.0f;

    // Four equal one-pole filters in series, each fed with the new value of the one before. Each
    // has a gain of 1 / (1 - a) for constant input, which the fourth power in K cancels.
    st.y1 = flush (c * K + a * st.y1);
    st.y2 = flush (a * st.y2 + st.y1);
    st.y3 = flush (a * st.y3 + st.y2);
    st.y4 = flush (a * st.y4 + st.y3);
    // h follows the slow part of y4, and the subtraction below removes it, which makes a
    // high-pass.
    st.h  = flush ((st.h - st.y4) * b + st.y4);

    return st.y4 - st.h;
}

void ReferenceSaturation::process (float* left, float* right, int numSamples, float drive, float sampleRate) noexcept
{
    updateDrive (tarn::clampUnit (drive));
    updateRate ((float) tarn::validRate (sampleRate));

    const float oneMinusA = 1.0f - a;
    const float K = compensation * oneMinusA * oneMinusA * oneMinusA * oneMinusA;

    // The flags start true for each call and one non-zero c clears them for its channel. In an
    // empty block they stay true.
    leftState.silentInput = rightState.silentInput = true;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i]  = processSample (left[i],  leftState,  history[0], K);
        right[i] = processSample (right[i], rightState, history[1], K);
        // Moves only after both channels have stored their sample at the same index.
        position = position == 0 ? historyUsed - 1 : position - 1;
    }

    // The denormal flush rounds to a grid of about 7.5e-9, on which a decaying state
    // can stop short of zero and hold a tiny offset for ever. Once the filters have
    // had nothing but silence for a whole block, such a remainder is cleared too.
    for (auto* st : { &leftState, &rightState })
    {
        const float level = std::abs (st->y1);

        // Judged once at the end of a block, so where the blocks are cut decides when a state is
        // cleared. A non-finite state is cleared as well, since feedback would keep it for good.
        if (! st->isFinite() || level < 1.0e-10f || (st->silentInput && level < 1.0e-6f))
            st->clear();
    }
}

} // namespace reference

    using Signal = std::vector<float>;

    /** A noisy two-tone test signal at the given level. */
    Signal testSignal (int n, juce::int64 seed, float level)
    {
        juce::Random random (seed);
        // The three parts add up to at most 0.5 + 0.3 + 0.2 = 1, so the signal stays within the
        // given level. The same seed gives the same signal each time.
        Signal s ((size_t) n);

        for (size_t i = 0; i < s.size(); ++i)
            s[i] = level * (0.5f * (random.nextFloat() * 2.0f - 1.0f)
                              + 0.3f * (float) std::sin (0.013 * (double) i)
                              + 0.2f * (float) std::sin (0.37 * (double) i));

        return s;
    }

    /** Whether two signals hold the same bits, NaN for NaN; reports the first difference. */
    bool identical (const Signal& a, const Signal& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
        {
            // Any two NaNs count as equal, because the bits inside a NaN may depend on the order
            // of operands and carry no sound.
            if (std::isnan (a[i]) && std::isnan (b[i]))
                continue;

            // Compares bits and not values, so 0 against -0 counts as a difference, which == would
            // miss.
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            {
                // Unscoped, so the message outlives this function and is shown with the CHECK that
                // called it.
                UNSCOPED_INFO ("first difference at sample " << i << ": " << a[i] << " against " << b[i]);
                return false;
            }
        }

        return true;
    }

    /** Block lengths as a host might cut them: 1 to 1500, with a few empty ones. */
    template <typename Fn>
    void inPieces (int total, Fn&& process)
    {
        for (int start = 0, piece = 0; start < total; ++piece)
        {
            // The first lengths are 2, 391, 780, 1169 and 0. The fixed pattern cuts each run
            // alike, and min trims the last piece to what is left.
            const int n = std::min (piece % 9 == 4 ? 0 : (piece * 389 + 1) % 1500 + 1, total - start);
            process (start, n);
            start += n;
        }
    }
}

//==============================================================================
TEST_CASE ("Reverb: stretches give the samples of the per-sample form", "[effects]")
{
    struct Case { float size, preDelay, decay, density, damping, inputFrequency, early; bool moving; };

    const Case cases[] {
        { 1.0f,  0.0f,    0.5f, 1.0f, 0.0f, 1.0f, 0.5f, false },   // the defaults
        { 0.0f,  0.0f,    1.0f, 0.7f, 0.3f, 1.0f, 1.0f, false },   // the shortest tank, taps close to the write
        { 0.37f, 0.0001f, 0.6f, 0.9f, 0.5f, 0.2f, 0.0f, false },   // a pre-delay of one sample
        { 0.8f,  1.0f,    0.0f, 0.5f, 1.0f, 0.0f, 0.3f, false },   // the longest pre-delay, lowest cutoffs
        { 0.05f, 0.3f,    0.8f, 1.0f, 0.2f, 0.6f, 0.7f, true },    // settings moving between blocks
        { 1.0f,  0.02f,   0.3f, 0.6f, 0.7f, 0.9f, 0.5f, true },
    };

    for (const auto& c : cases)
    {
        ReverbUnit reverb;
        auto plain = std::make_unique<reference::ReferenceReverb>();

        // Sends each change to both reverbs, so they cannot drift apart in their settings.
        auto apply = [&] (int kind, float value)
        {
            reverb.setParameter (kind, value);
            plain->setParameter (kind, value);
        };

        // The shift moves only pre-delay, decay and damping. Size is repeated unchanged, so the
        // tank keeps its sound while the other settings move.
        auto applyAll = [&] (float shift)
        {
            apply (ReverbUnit::size, c.size);
            apply (ReverbUnit::preDelay, std::min (1.0f, c.preDelay + shift));
            apply (ReverbUnit::decay, std::min (1.0f, c.decay + shift));
            apply (ReverbUnit::density, c.density);
            apply (ReverbUnit::damping, std::min (1.0f, c.damping + shift));
            apply (ReverbUnit::inputFrequency, c.inputFrequency);
            apply (ReverbUnit::earlyReflections, c.early);
            // Fully wet, so the comparison is not dulled by dry signal that is the same on both
            // sides.
            apply (ReverbUnit::mix, 1.0f);
        };

        applyAll (0.0f);

        const int total = 3 * 44100;
        Signal l = testSignal (total, 1, 0.5f), r = testSignal (total, 2, 0.5f);
        Signal pl = l, pr = r;
        int piece = 0;

        inPieces (total, [&] (int start, int n)
        {
            // Changes settings on every fifth piece: piece 5 shifts by 0.1, piece 10 by 0.05, and
            // piece 15 returns to the start values.
            if (c.moving && ++piece % 5 == 0)
                applyAll (0.05f * (float) (piece % 3));

            reverb.process (l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
            plain->process (pl.data() + start, pr.data() + start, pl.data() + start, pr.data() + start, n);
        });

        INFO ("size " << c.size << ", pre-delay " << c.preDelay << ", decay " << c.decay);
        CHECK (identical (pl, l));
        CHECK (identical (pr, r));
    }
}

TEST_CASE ("Chorus: stretches give the samples of the per-sample form", "[effects]")
{
    struct Case { double rate; float delay, lfoRate, depth, feedback, phase, mix; };

    const Case cases[] {
        { 44100.0, 0.18f,  0.05f, 1.0f, 0.7f, 0.0f,  1.0f },     // the defaults
        { 48000.0, 0.0f,   0.5f,  1.0f, 1.0f, 0.5f,  1.0f },     // no base delay: one sample at a time
        { 96000.0, 0.02f,  1.0f,  0.3f, 0.0f, 1.0f,  0.6f },     // a base delay of a few samples
        { 22050.0, 1.0f,   0.2f,  0.0f, 0.9f, 0.25f, 1.0f },     // the longest delay, no sweep
    };

    for (const auto& c : cases)
    {
        ChorusUnit chorus;
        reference::ReferenceChorus plain;
        chorus.prepare (c.rate);
        plain.prepare (c.rate);

        const int total = 2 * 44100;
        Signal l = testSignal (total, 3, 0.7f), r = testSignal (total, 4, 0.7f);
        // Both forms must drop this sample before it reaches the feedback; otherwise the rest of
        // the run would not be finite.
        l[1234] = std::numeric_limits<float>::infinity();
        Signal pl = l, pr = r;
        int piece = 0;

        inPieces (total, [&] (int start, int n)
        {
            // A new rate midway restarts the oscillators from the running phase.
            const float lfoRate = ++piece > 40 ? c.lfoRate * 0.5f : c.lfoRate;
            chorus.process (l.data() + start, r.data() + start, n, c.delay, lfoRate, c.depth, c.feedback, c.phase, c.mix);
            plain.process (pl.data() + start, pr.data() + start, n, c.delay, lfoRate, c.depth, c.feedback, c.phase, c.mix);
        });

        INFO ("rate " << c.rate << ", delay " << c.delay);
        CHECK (identical (pl, l));
        CHECK (identical (pr, r));
    }
}

TEST_CASE ("Saturation: chunks give the samples of the per-sample form", "[effects]")
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        for (float drive : { 0.0f, 0.1f, 0.25f, 1.0f })
        {
            SoftSaturation saturation;
            reference::ReferenceSaturation plain;

            // Loud, then silent so the states decay and are cleared, then loud again.
            const int total = 44100;
            Signal l = testSignal (total, 5, 1.0f), r = testSignal (total, 6, 0.3f);
            // The silence lasts 20000 samples and a piece at most 1500, so several whole blocks
            // are silent and the clearing at block ends is reached.
            std::fill (l.begin() + 10000, l.begin() + 30000, 0.0f);
            std::fill (r.begin() + 10000, r.begin() + 30000, 0.0f);
            r[500] = std::numeric_limits<float>::quiet_NaN();
            Signal pl = l, pr = r;

            inPieces (total, [&] (int start, int n)
            {
                saturation.process (l.data() + start, r.data() + start, n, drive, (float) rate);
                plain.process (pl.data() + start, pr.data() + start, n, drive, (float) rate);
            });

            INFO ("rate " << rate << ", drive " << drive);
            CHECK (identical (pl, l));
            CHECK (identical (pr, r));
        }
    }
}

TEST_CASE ("Bit reducer: four samples at once round as one at a time", "[effects]")
{
    // The plain form: round half away from zero on the grid of the step.
    auto quantise = [] (float x, float step)
    {
        const float e = x * 32767.0f / step;
        // The half is 0 for a zero and also for NaN, which then passes through. An input of -0
        // comes out as +0, while a tiny negative value truncates to -0; the bit comparison tells
        // these apart.
        const float half = e > 0.0f ? 0.5f : (e < 0.0f ? -0.5f : 0.0f);
        return std::trunc (e + half) * step / 32767.0f;
    };

    Signal input = testSignal (4000, 7, 1.2f);
    // Zeros of both signs, values around half a step, and values too large for an integer
    // conversion, which the float trunc in the plain form handles.
    const float special[] { 0.0f, -0.0f, 1.0e-9f, -1.0e-9f, 0.49f / 65536.0f, -0.5f / 65536.0f, 0.3f, -0.3f,
                            1.0e10f, -3.0e30f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    input.insert (input.begin(), std::begin (special), std::end (special));

    for (int bits = 1; bits <= 16; ++bits)
    {
        BitReducer reducer;
        Signal l = input, r = input;
        // Reversed, so the special values sit at the end on this side and meet other positions in
        // the groups of four.
        std::reverse (r.begin(), r.end());
        Signal pl = l, pr = r;

        inPieces ((int) l.size(), [&] (int start, int n) { reducer.process (l.data() + start, r.data() + start, n, bits); });

        // Computed after the reducer has run, because its step is known only once it has been
        // given the number of bits.
        for (auto* s : { &pl, &pr })
            for (auto& v : *s)
                v = quantise (v, reducer.getStep());

        INFO (bits << " bits");
        CHECK (identical (pl, l));
        CHECK (identical (pr, r));
    }
}

TEST_CASE ("Equaliser and phaser: the pair in vector lanes gives the samples of each channel alone", "[effects]")
{
    for (float level : { 0.01f, 0.5f, 3.0f })      // below the leveller, around it, into the ceiling
    {
        for (bool broken : { false, true })
        {
            const int total = 44100;
            Signal l = testSignal (total, 8, level), r = testSignal (total, 9, level);

            if (broken)
            {
                // The two channels break at different times and in different ways, so a fault
                // leaking from one lane into the other would show.
                l[700] = std::numeric_limits<float>::quiet_NaN();
                r[9000] = 1.0e35f;
            }

            // Both channels in one pass against each channel on its own.
            auto comparePair = [&] (const char* name, auto& left, auto& right, auto& plainLeft, auto& plainRight)
            {
                using Unit = std::decay_t<decltype (left)>;
                // Fresh copies for each unit, so the phaser does not receive what the equaliser
                // put out.
                Signal a = l, b = r, pa = l, pb = r;
                inPieces (total, [&] (int start, int n)
                {
                    Unit::processPair (left, right, a.data() + start, b.data() + start, n);
                    plainLeft.process (pa.data() + start, n);
                    plainRight.process (pb.data() + start, n);
                });

                INFO (name << ", level " << level << (broken ? ", with a broken sample" : ""));
                CHECK (identical (pa, a));
                CHECK (identical (pb, b));
            };

            {
                // Four separate units, since each keeps its own state; the pair and the single
                // ones must start alike.
                EqualiserDynamics left, right, plainLeft, plainRight;

                for (auto* e : { &left, &right, &plainLeft, &plainRight })
                    e->prepare (48000.0);

                comparePair ("equaliser", left, right, plainLeft, plainRight);
            }

            {
                // The single units take the same constructor flags as their partners, so left is
                // compared with left and right with right.
                PhaserStage left (false), right (true), plainLeft (false), plainRight (true);

                for (auto* p : { &left, &right, &plainLeft, &plainRight })
                    p->updateCoefficients (0.7f, 48000.0);

                comparePair ("phaser", left, right, plainLeft, plainRight);
            }
        }
    }
}

TEST_CASE ("Master chain: every effect on allocates nothing", "[effects]")
{
    auto chain = std::make_unique<MasterEffectsState>();
    auto program = std::make_unique<Program>();
    chain->prepare (48000.0);

    Program& p = *program;
    p.efx_chr = p.efx_del = p.efx_rev = p.efx_dft = p.efx_softsat = p.efx_bitsreducer = p.efx_rck = p.efx_softclip = 1;
    p.efx_stereo_rotation = 20.0f;

    constexpr int block = 512;
    Signal left = testSignal (block, 10, 0.5f), right = testSignal (block, 11, 0.5f);
    std::vector<Signal> sends (MasterEffectsState::numSendChannels, Signal (block));
    float* sendPointers[MasterEffectsState::numSendChannels];

    for (int c = 0; c < MasterEffectsState::numSendChannels; ++c)
        sendPointers[c] = sends[(size_t) c].data();

    // Counting starts here, after the chain, program and buffers exist, so only the work of the
    // blocks is measured.
    allocationcounter::Scope allocations;

    for (int i = 0; i < 20; ++i)
    {
        chain->clearSends (p, sendPointers, block);

        // Copies into storage that already has the right size; assigning new vectors here could
        // allocate and spoil the count.
        for (auto& s : sends)
            std::copy (left.begin(), left.end(), s.begin());

        chain->process (p, left.data(), right.data(), sendPointers, block, 48000.0f, 120.0f);
    }

    CHECK (allocations.getCount() == 0);
}
