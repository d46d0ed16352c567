/*
 * Shapes a channel with three fixed biquad bands, levels and softly limits it; a separate type
 * rotates a stereo pair. Each sample passes the high shelf, the low shelf and the peaking band,
 * then a gain that falls quickly and recovers slowly, and last a tanh curve that keeps the output
 * within 1. The coefficients come from prepare(), while the band memories and the gain carry over
 * from block to block. A stereo pair normally runs in vector lanes, with a scalar version for
 * extreme input, and both continue from the same stored state.
 */
#include "engine/effects/EffectEqualiser.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

double EqualiserDynamics::Band::process (double x) noexcept
{
    // Direct form I: two past inputs and two past outputs. The memories keep the unrounded double;
    // callers round the result to float before the next band.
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

// Replaces the coefficients only, so a redesign keeps the band's memories. q is a divisor and must
// not be 0.
void EqualiserDynamics::designBand (Band& band, int kind, double frequency, double sampleRate, double q, double gainDb) noexcept
{
    if (kind != peaking && kind != lowShelf && kind != highShelf)
    {
        // An unknown kind gives y = x, so the band passes its input unchanged.
        band.b0 = 1.0;
        band.b1 = band.b2 = band.a1 = band.a2 = 0.0;
        return;
    }

    // Past Nyquist the design turns unstable: keep the corner inside the band.
    const double sr = tarn::validRate (sampleRate);
    // With sr = 16000 the limit is 7200, so a 10000 Hz corner moves down to 7200 Hz.
    frequency = std::clamp (frequency, 1.0, 0.45 * sr);

    // The square root of the linear gain, since numerator and denominator each supply one factor:
    // 6 dB gives A = 1.413, and the peaking band reaches A x A = 1.995 at its centre.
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

    // Scaled so that the leading denominator coefficient is 1, which is why Band::process() has no
    // a0 term.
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
    // The share of the old gain kept per sample, for time constants of 3.6 ms and 150 ms. At 44100
    // Hz, 3.6 ms is 158.8 samples, giving exp (-1 / 158.8) = 0.9937.
    attack = (float) std::exp (-1.0 / (3.6 * (double) perMs));
    release = (float) std::exp (-1.0 / (150.0 * (double) perMs));
}

void EqualiserDynamics::reset() noexcept
{
    for (auto& b : bands)
        b.clear();

    // From 0 the gain is below any target, so it rises at the release rate and the sound fades in,
    // reaching about 63% of a steady target after 150 ms.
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

    // Input that is not finite, or so loud that a band could overflow, takes the
    // sample-by-sample path, which clears the bands at the sample it happens.
    bool ordinary = true;

    // A NaN fails the comparison too. The single & evaluates both sides, which keeps the loop free
    // of branches.
    for (int i = 0; i < numSamples; ++i)
        ordinary &= (std::abs (leftSamples[i]) < 1.0e30f) & (std::abs (rightSamples[i]) < 1.0e30f);

    // One such sample sends the whole block of both channels this way, because the lane version
    // has no check for non-finite values.
    if (! ordinary)
    {
        processChannels<2> (stages, channels, numSamples);
        return;
    }

    processInLanes (left, right, leftSamples, rightSamples, numSamples);
}

/*  Every channel runs the same steps on its own values, in lockstep, so that
    the channels' chains of band and leveller steps can overlap. */
template <int numChannels>
void EqualiserDynamics::processChannels (EqualiserDynamics* const* stages, float* const* samples, int numSamples) noexcept
{
    const float threshold = (float) std::pow (10.0, -0.6);
    const float makeUp = (float) std::pow (10.0, 0.3);

    // Works on local copies; nothing reaches the stages until the write-back after the loop.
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
            // The tiny offset keeps the recursive memories from decaying into denormal numbers
            // during silence.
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

                // The sample is muted and the leveller step skipped, so a finite gain survives and
                // the next good sample continues from it.
                samples[c][i] = 0.0f;
                continue;
            }

            const float level = std::abs (y[c]);
            // A steady level of 0.5 gives 0.251 / 0.5 = 0.502, which brings it down to the
            // threshold; make-up then lifts it to 0.501. Quieter samples aim for a gain of 1,
            // which also avoids dividing by zero.
            const float target = level > threshold ? threshold / level : 1.0f;
            // A gain above its target has to fall and uses the fast attack; otherwise it rises
            // with the slow release.
            const float coefficient = gain[c] > target ? attack[c] : release[c];
            gain[c] = (1.0f - coefficient) * target + coefficient * gain[c];

            float u = gain[c] * y[c] * makeUp;
            const float magnitude = std::abs (u);

            // The curve meets the straight part at 0.75 with the same value and a slope of 1, so
            // there is no kink. An input of 1.0 gives 0.75 + 0.25 x tanh (1) = 0.94.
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

/*  Both channels in the two lanes of one vector: the same operations per
    channel and sample as processChannels(), sharing every instruction. */
void EqualiserDynamics::processInLanes (EqualiserDynamics& left, EqualiserDynamics& right, float* leftSamples,
                                        float* rightSamples, int n) noexcept
{
    typedef double Pair __attribute__ ((vector_size (16)));
    typedef float FloatPair __attribute__ ((vector_size (8)));
    typedef float Quad __attribute__ ((vector_size (16)));
    typedef int QuadMask __attribute__ ((vector_size (16)));

    // One band for both channels, with left in lane 0 and right in lane 1.
    struct PairBand
    {
        Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;

        PairBand (const Band& l, const Band& r)
            : b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 },
              x1 { l.x1, r.x1 }, x2 { l.x2, r.x2 }, y1 { l.y1, r.y1 }, y2 { l.y2, r.y2 }
        {}

        // The output rounded to single precision, as it enters the next band.
        // (Not as { (double) (float) y[0], ... }: GCC 12 drops that rounding.)
        Pair process (Pair x) noexcept
        {
            const Pair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return __builtin_convertvector (__builtin_convertvector (y, FloatPair), Pair);
        }

        // Only the memories go back, as processing never changes the coefficients.
        void store (Band& l, Band& r) const noexcept
        {
            l.x1 = x1[0]; l.x2 = x2[0]; l.y1 = y1[0]; l.y2 = y2[0];
            r.x1 = x1[1]; r.x2 = x2[1]; r.y1 = y1[1]; r.y2 = y2[1];
        }
    };

    PairBand high (left.bands[2], right.bands[2]), low (left.bands[1], right.bands[1]),
             peak (left.bands[0], right.bands[0]);

    // The leveller, with the lanes left, right, left, right.
    const float threshold = (float) std::pow (10.0, -0.6);
    const float makeUp = (float) std::pow (10.0, 0.3);
    const Quad attack { left.attack, right.attack, left.attack, right.attack };
    const Quad release { left.release, right.release, left.release, right.release };
    const Quad one { 1.0f, 1.0f, 1.0f, 1.0f };
    Quad gain { left.gain, right.gain, left.gain, right.gain };

    for (int i = 0; i < n; ++i)
    {
        const Pair x = __builtin_convertvector ((FloatPair { leftSamples[i] + 1.0e-25f, rightSamples[i] + 1.0e-25f }), Pair);
        const Pair banded = peak.process (low.process (high.process (x)));

        const FloatPair y2 = __builtin_convertvector (banded, FloatPair);
        const Quad y { y2[0], y2[1], y2[0], y2[1] };
        // Clearing the sign bit gives the absolute value of each lane.
        const Quad level = (Quad) ((QuadMask) y & QuadMask { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff });
        const Quad target = level > threshold ? threshold / level : one;
        // Both ways computed, then the one that applies taken: a shorter chain
        // from one sample's gain to the next than choosing the coefficient first.
        const Quad attacked = (1.0f - attack) * target + attack * gain;
        const Quad released = (1.0f - release) * target + release * gain;
        // Compares with the gain before this sample, and equality takes the release, just as in
        // processChannels().
        gain = gain > target ? attacked : released;

        const Quad u = gain * y * makeUp;
        float outLeft = u[0], outRight = u[1];

        // Marked as unlikely: tanh runs outside the vectors, and only for a channel that has
        // reached 0.75.
        if (__builtin_expect (std::abs (outLeft) >= 0.75f || std::abs (outRight) >= 0.75f, 0))
        {
            for (float* v : { &outLeft, &outRight })
            {
                const float magnitude = std::abs (*v);

                if (magnitude >= 0.75f)
                    *v = std::copysign (0.75f + 0.25f * std::tanh (4.0f * (magnitude - 0.75f)), *v);
            }
        }

        leftSamples[i] = outLeft;
        rightSamples[i] = outRight;
    }

    high.store (left.bands[2], right.bands[2]);
    low.store (left.bands[1], right.bands[1]);
    peak.store (left.bands[0], right.bands[0]);
    // Lanes 2 and 3 merely repeat these two, so nothing is lost by dropping them.
    left.gain = gain[0];
    right.gain = gain[1];
}

//==============================================================================
void StereoRotation::setAngle (double degrees) noexcept
{
    // Needed before the clamp, which would let a NaN through into both channels.
    if (! std::isfinite (degrees))
        degrees = 0.0;

    const double a = std::clamp (degrees, -90.0, 90.0) / 180.0 * tarn::pi;

    // The sine and cosine are recomputed only when the angle in radians changes.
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
        // Both inputs are read first, since the right output still needs the old left sample.
        const double l = left[i];
        const double r = right[i];
        // Subtracting the negated sine adds r x sin (a). At 90 degrees left becomes the old right
        // and right the negated old left; the summed power of the pair stays the same at every
        // angle.
        left[i]  = (float) (l * cosine - r * negativeSine);
        right[i] = (float) (r * cosine + l * negativeSine);
    }
}
