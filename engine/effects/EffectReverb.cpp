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
    if (data != nullptr)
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
ReverbUnit::ReverbUnit (Lines lines)
{
    if (lines == Lines::now)
        allocateLines();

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

void ReverbUnit::allocateLines()
{
    if (storage != nullptr)
        return;

    // Zeroed storage holds what cleared lines hold, so the unit sounds as if it had
    // had its lines from the start.
    storage.reset (new float[(size_t) numLines * (size_t) lineCapacity]());
    storageBase.store (storage.get(), std::memory_order_release);
}

bool ReverbUnit::bindLines() noexcept
{
    float* const base = storageBase.load (std::memory_order_acquire);

    if (base == nullptr)
        return false;

    if (base != boundBase)
    {
        for (int i = 0; i < numLines; ++i)
            lines[i].data = base + (size_t) i * (size_t) lineCapacity;

        boundBase = base;
    }

    return true;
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
    bindLines();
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

int ReverbUnit::stretchLength (int limit) const noexcept
{
    int run = limit;

    for (int i = 0; i < numLines; ++i)
    {
        if (i == preDelayLine)
            continue;

        const auto& line = lines[i];
        const int length = line.effectiveLength();
        // A line without taps may wrap within the stretch (its all-pass runs in
        // two pieces), but must not be read where the stretch wrote it.
        run = std::min (run, line.numTaps == 0 ? length : length - line.writeIndex);

        for (int t = 0; t < line.numTaps; ++t)
        {
            // A tap is read after the advance, one slot past its index; it must not
            // wrap within the stretch. It reads what was written `delay` samples
            // earlier, so in a stretch no longer than that it reads only slots
            // written before the stretch, and every read can come before every write.
            const int first = line.tapIndices[t] + 1 < length ? line.tapIndices[t] + 1 : 0;
            const int behind = line.writeIndex - first;
            const int delay = behind < 0 ? behind + length : behind;
            run = std::min ({ run, length - first, std::max (delay, 1) });
        }
    }

    return std::max (run, 1);
}

void ReverbUnit::Line::skip (int count) noexcept
{
    const int length = effectiveLength();

    writeIndex += count;

    if (writeIndex >= length)
        writeIndex -= length;

    for (int i = 0; i < numTaps; ++i)
    {
        tapIndices[i] += count;

        if (tapIndices[i] >= length)
            tapIndices[i] -= length;
    }
}

/*  The block runs in stretches within which no line index wraps and no tap reads
    a slot written in the same stretch. Each step of the per-sample chain then
    runs over the whole stretch on its own, in a loop the compiler vectorises;
    only the input and damping filters, the ramps and the pre-delay (whose length
    may move every sample) stay sample by sample. Every sample takes exactly the
    operations, in the same order, that a sample-by-sample pass would. */
void ReverbUnit::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    using tarn::flush;

    if (numSamples <= 0)
        return;

    if (! bindLines())
    {
        std::fill (outLeft, outLeft + numSamples, 0.0f);
        std::fill (outRight, outRight + numSamples, 0.0f);
        return;
    }

    const float targetInputCutoff = 100.0f + 18400.0f * settings[inputFrequency];
    const float targetDampingCutoff = 100.0f + 18400.0f * settings[damping];   // stored as 1 - damping
    const float targetPreDelay = settings[preDelay] * 200.0f * 44100.0f / 1000.0f;
    const float targetDecay = 0.005f + 0.7995f * settings[decay];
    const float targetMix = settings[mix];

    const float n = (float) numSamples;
    Ramps ramps;
    ramps.inputCutoffStep = (targetInputCutoff - smoothedInputCutoff) / n;
    ramps.dampingCutoffStep = (targetDampingCutoff - smoothedDampingCutoff) / n;
    ramps.preDelayStep = (targetPreDelay - smoothedPreDelay) / n;
    ramps.decayStep = (targetDecay - smoothedDecay) / n;
    ramps.mixStep = (targetMix - smoothedMix) / n;

    lines[leftAllPass1].coefficient = settings[density];
    lines[rightAllPass1].coefficient = settings[density];

    for (int done = 0; done < numSamples;)
    {
        const int run = stretchLength (std::min (numSamples - done, maxStretch));
        processStretch (inLeft + done, inRight + done, outLeft + done, outRight + done, run, ramps);
        done += run;
    }

    // Land exactly on the targets, so rounding in the ramps cannot drift.
    smoothedInputCutoff = targetInputCutoff;
    smoothedDampingCutoff = targetDampingCutoff;
    smoothedPreDelay = targetPreDelay;
    smoothedDecay = targetDecay;
    smoothedMix = targetMix;
}

namespace
{
    /** An all-pass section over n slots from the line's write index on (wrapping
        at most once), x in, y out (may be the same array). */
    template <typename Line>
    inline void allPassRun (Line& line, const float* x, float* y, const float* coefficient, bool perSample, int n) noexcept
    {
        const int first = std::min (n, line.effectiveLength() - line.writeIndex);

        for (int piece = 0, done = 0; done < n; ++piece)
        {
            const int count = piece == 0 ? first : n - done;
            float* __restrict slots = piece == 0 ? line.data + line.writeIndex : line.data;
            const float* in = x + done;
            float* out = y + done;

            if (perSample)
            {
                const float* g = coefficient + done;

                for (int j = 0; j < count; ++j)
                {
                    const float v = in[j];
                    const float w = slots[j] - g[j] * v;
                    slots[j] = tarn::flush (v + g[j] * w);
                    out[j] = w;
                }
            }
            else
            {
                const float g = coefficient[0];

                for (int j = 0; j < count; ++j)
                {
                    const float v = in[j];
                    const float w = slots[j] - g * v;
                    slots[j] = tarn::flush (v + g * w);
                    out[j] = w;
                }
            }

            done += count;
        }
    }
}

void ReverbUnit::processStretch (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int n, const Ramps& ramps) noexcept
{
    using tarn::flush;

    float L[maxStretch], R[maxStretch], Lf[maxStretch], Rf[maxStretch], dampedLeft[maxStretch],
          dampedRight[maxStretch], decayValue[maxStretch], mixValue[maxStretch], diffusion[maxStretch],
          earlyOutLeft[maxStretch], earlyOutRight[maxStretch], lateLeft[maxStretch], lateRight[maxStretch],
          diffused[maxStretch], half[maxStretch], feedback[maxStretch], preDelayValue[maxStretch];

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

    // Where each line is written and tapped during the stretch.
    auto at = [] (const Line& line) { return line.data + line.writeIndex; };
    auto tapAt = [] (const Line& line, int t)
    {
        const int first = line.tapIndices[t] + 1;
        return line.data + (first < line.effectiveLength() ? first : 0);
    };

    // Non-finite input is dropped: the tank would otherwise hold it for good.
    for (int j = 0; j < n; ++j)
    {
        L[j] = tarn::finiteOrZero (inLeft[j]);
        R[j] = tarn::finiteOrZero (inRight[j]);
    }

    // The tank's taps: every slot they read was written before the stretch.
    {
        const float* rd1t0 = tapAt (rd1, 0); const float* rd1t1 = tapAt (rd1, 1); const float* rd1t2 = tapAt (rd1, 2);
        const float* ra2t0 = tapAt (ra2, 0); const float* ra2t1 = tapAt (ra2, 1);
        const float* rd2t0 = tapAt (rd2, 0); const float* rd2t1 = tapAt (rd2, 1);
        const float* ld1t0 = tapAt (ld1, 0); const float* ld1t1 = tapAt (ld1, 1); const float* ld1t2 = tapAt (ld1, 2);
        const float* la2t0 = tapAt (la2, 0); const float* la2t1 = tapAt (la2, 1);
        const float* ld2t0 = tapAt (ld2, 0); const float* ld2t1 = tapAt (ld2, 1);

        for (int j = 0; j < n; ++j)
        {
            lateLeft[j] = 0.6f * (rd1t1[j] + rd1t0[j] - ra2t0[j] + rd2t0[j] - ld1t0[j] - la2t0[j] - ld2t0[j]);
            lateRight[j] = 0.6f * (ld1t2[j] + ld1t1[j] - la2t1[j] + ld2t1[j] - rd1t2[j] - ra2t1[j] - rd2t1[j]);
        }
    }

    // Ramps and the four filters, sample by sample. The tank's delay outputs
    // are what was written a line length ago, so both damping filters run here
    // beside the input filters.
    {
        const float* leftDelayOut = at (ld1);
        const float* rightDelayOut = at (rd1);

        for (int j = 0; j < n; ++j)
        {
            smoothedInputCutoff += ramps.inputCutoffStep;
            smoothedDampingCutoff += ramps.dampingCutoffStep;
            smoothedPreDelay += ramps.preDelayStep;
            smoothedDecay += ramps.decayStep;
            smoothedMix += ramps.mixStep;

            if (++sampleCounter >= 44)
            {
                sampleCounter = 0;
                updateFilterCoefficients();
            }

            decayValue[j] = smoothedDecay;
            mixValue[j] = smoothedMix;
            preDelayValue[j] = smoothedPreDelay;

            const auto filtered = filters.process (FilterQuad::Lanes { L[j], R[j], leftDelayOut[j], rightDelayOut[j] });
            Lf[j] = filtered[FilterQuad::inputLeft];
            Rf[j] = filtered[FilterQuad::inputRight];
            dampedLeft[j] = filtered[FilterQuad::dampingLeft];
            dampedRight[j] = filtered[FilterQuad::dampingRight];
        }
    }

    // Pre-delay, whose length follows the smoothed setting sample by sample.
    for (int j = 0; j < n; ++j)
        half[j] = (Lf[j] + Rf[j]) * 0.5f;

    if (ramps.preDelayStep != 0.0f)
    {
        for (int j = 0; j < n; ++j)
        {
            const int preLength = (int) std::clamp (preDelayValue[j], 0.0f, (float) lineCapacity);
            preLine.setLength (preLength);

            if (preLine.writeIndex >= std::max (preLength, 1))
                preLine.writeIndex = 0;

            diffused[j] = preLine.read();
            preLine.write (half[j]);
        }
    }
    else
    {
        // A steady length: the line is read and written in runs up to its end.
        const int preLength = (int) std::clamp (preDelayValue[0], 0.0f, (float) lineCapacity);
        preLine.setLength (preLength);
        const int length = preLine.effectiveLength();

        if (preLine.writeIndex >= length)
            preLine.writeIndex = 0;

        for (int j = 0; j < n;)
        {
            const int count = std::min (n - j, length - preLine.writeIndex);
            float* __restrict slots = preLine.data + preLine.writeIndex;

            for (int i = 0; i < count; ++i)
            {
                diffused[j + i] = slots[i];
                slots[i] = half[j + i];
            }

            preLine.writeIndex += count;

            if (preLine.writeIndex >= length)
                preLine.writeIndex = 0;

            j += count;
        }
    }

    // Early reflections: taps first (they read only older slots), then the writes.
    // Each side hears its own line's taps and more of its own input than the other's.
    auto reflect = [&] (const auto& line, float* out, float rightWeight, float leftWeight)
    {
        const float* e = at (line);
        const float* t1 = tapAt (line, 1); const float* t2 = tapAt (line, 2); const float* t3 = tapAt (line, 3);
        const float* t4 = tapAt (line, 4); const float* t5 = tapAt (line, 5); const float* t6 = tapAt (line, 6);

        for (int j = 0; j < n; ++j)
            out[j] = 0.6f * t1[j] + e[j] + 0.4f * t2[j] + 0.3f * t3[j]
                       + 0.3f * t4[j] + 0.1f * t5[j] + 0.1f * t6[j]
                       + 0.5f * (rightWeight * Rf[j] + leftWeight * Lf[j]);
    };

    reflect (el, earlyOutLeft, 0.2f, 0.4f);
    reflect (er, earlyOutRight, 0.4f, 0.2f);
    {
        float* __restrict left = at (el);
        float* __restrict right = at (er);

        for (int j = 0; j < n; ++j)
        {
            left[j] = 0.5f * Lf[j] + 0.3f * Rf[j];
            right[j] = 0.3f * Lf[j] + 0.5f * Rf[j];
        }
    }

    // Input diffusers.
    for (int k = diffuser1; k <= diffuser4; ++k)
        allPassRun (lines[k], diffused, diffused, &lines[k].coefficient, false, n);

    // The decay diffusion of the second all-passes, per sample while the decay moves.
    const bool decayMoves = ramps.decayStep != 0.0f;

    for (int j = 0; j < (decayMoves ? n : 1); ++j)
        diffusion[j] = std::clamp (decayValue[j] + 0.15f, 0.25f, 0.5f);

    la2.coefficient = ra2.coefficient = diffusion[decayMoves ? n - 1 : 0];

    // The halves feed each other with the previous sample's delay outputs.
    const float* leftOut = at (ld2);
    const float* rightOut = at (rd2);

    // Left half: x = diffused + feedback from the right half.
    feedback[0] = diffused[0] + feedbackFromRight;

    for (int j = 1; j < n; ++j)
        feedback[j] = diffused[j] + rightOut[j - 1] * decayValue[j - 1];

    allPassRun (la1, feedback, half, &la1.coefficient, false, n);
    std::copy (half, half + n, at (ld1));
    allPassRun (la2, dampedLeft, dampedLeft, diffusion, decayMoves, n);

    // Right half, with the feedback from the left half.
    feedback[0] = diffused[0] + feedbackFromLeft;

    for (int j = 1; j < n; ++j)
        feedback[j] = diffused[j] + leftOut[j - 1] * decayValue[j - 1];

    const float a = leftOut[n - 1];
    const float b = rightOut[n - 1];

    allPassRun (ra1, feedback, half, &ra1.coefficient, false, n);
    std::copy (half, half + n, at (rd1));
    allPassRun (ra2, dampedRight, dampedRight, diffusion, decayMoves, n);

    feedbackFromLeft = a * decayValue[n - 1];
    feedbackFromRight = b * decayValue[n - 1];

    std::copy (dampedLeft, dampedLeft + n, at (ld2));
    std::copy (dampedRight, dampedRight + n, at (rd2));

    const float early = settings[earlyReflections];
    const float gain = settings[outputGain];

    for (int j = 0; j < n; ++j)
    {
        const float wetMix = mixValue[j];
        outLeft[j]  = flush (((lateLeft[j] * early + earlyOutLeft[j] * (1.0f - early) - L[j]) * wetMix + L[j]) * gain);
        outRight[j] = flush (((lateRight[j] * early + earlyOutRight[j] * (1.0f - early) - R[j]) * wetMix + R[j]) * gain);
    }

    for (int i = 0; i < numLines; ++i)
        if (i != preDelayLine)
            lines[i].skip (n);
}
