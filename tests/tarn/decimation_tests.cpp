// The biquad cascade, the decimation filter that brings oversampled voices back
// to the host rate, and the two-shelf section.
#include <catch2/catch.hpp>

#include "tarn/BiquadCascade.h"
#include "support/Tolerance.h"
#include "tarn/TarnMath.h"
#include "tarn/DecimationFilter.h"
#include "tarn/TwoShelfSection.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using tarn::pi;

// Steady-state amplitude of the filter's internal-rate response to a unit sine
// at w radians per sample, from its correlation with sine and cosine over whole
// periods after the transient has died away.
double measureGain (tarn::BiquadCascade& filter, double w, int period)
{
    // One filter is measured at several tones in a row, so the state left by the previous tone is
    // cleared first.
    filter.reset();

    // The slowest poles in the designs tested here have radius sqrt (0.9838146), about 0.992, in
    // the first section at factor 4. Over 40000 samples that transient shrinks by a factor of
    // about e^-326, so nothing of it reaches the sums.
    const int settle = 40000;
    // The length must be a multiple of the tone's period. Only then do sin^2 and cos^2 each sum to
    // exactly half the sample count while sin times cos sums to zero.
    const int measure = period * 2000;
    double sinSum = 0.0, cosSum = 0.0;

    for (int n = 0; n < settle + measure; ++n)
    {
        const auto y = filter.processSample (std::sin (w * n));

        if (n >= settle)
        {
            sinSum += y * std::sin (w * n);
            cosSum += y * std::cos (w * n);
        }
    }

    // For an output A sin (w n + p), sinSum is A cos (p) times measure / 2 and cosSum is A sin (p)
    // times measure / 2. Their hypotenuse is A times measure / 2 whatever the phase, so the factor
    // 2 / measure recovers A.
    return 2.0 * std::hypot (sinSum, cosSum) / measure;
}

double cascadeGainDb (const tarn::DecimationFilter& filter, double w)
{
    double gain = 1.0;
    // Sections in series multiply their gains, so the product over the design's sections is the
    // response of the chain. The output gain is not read here.
    for (int i = 0; i < tarn::DecimationFilter::numSections; ++i)
        gain *= filter.getSectionGain (i, w);

    return 20.0 * std::log10 (gain);
}

// Normalised coefficients in the order setSection takes them, for the denominator 1 + a1 z^-1 + a2
// z^-2. A pole at 0.5 is therefore written as a1 = -0.5. There is no a0 because requireSection
// demands that it is 1.
struct Row { double b0, b1, b2, a1, a2; };

// Pass a tolerance of 0 for pass-through sections and 2e-6 for designed ones, whose expected
// values are written with about seven significant digits.
void requireSection (const tarn::BiquadCascade& filter, int index, Row expected, double tolerance)
{
    const auto c = filter.getSection (index);
    INFO ("section " << index);
    CHECK (closeRelative (c.b0, expected.b0, tolerance));
    CHECK (closeRelative (c.b1, expected.b1, tolerance));
    CHECK (closeRelative (c.b2, expected.b2, tolerance));
    CHECK (closeRelative (c.a1, expected.a1, tolerance));
    CHECK (closeRelative (c.a2, expected.a2, tolerance));
    CHECK (c.a0 == 1.0);
}

// The fixed seed makes runs repeatable, but the standard leaves the algorithm of
// uniform_real_distribution to the library. The values can differ between platforms, so tests must
// compare against a reference fed the same noise and not against stored numbers.
std::vector<float> noise (int count, float level, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-level, level);
    std::vector<float> values ((size_t) count);
    for (auto& v : values)
        v = distribution (generator);
    return values;
}
} // namespace

//==============================================================================
TEST_CASE ("BiquadCascade basics", "[tarn]")
{
    tarn::BiquadCascade cascade;

    SECTION ("constructed as twelve pass-through sections at 44100 Hz")
    {
        CHECK (cascade.getNumSections() == 12);
        CHECK (cascade.getOutputGain() == 1.0);
        CHECK (cascade.getSampleRate() == 44100.0);
        CHECK (cascade.getSamplePeriod() == Approx (1.0 / 44100.0));

        for (int i = 0; i < tarn::BiquadCascade::capacity; ++i)
            requireSection (cascade, i, { 1.0, 0.0, 0.0, 0.0, 0.0 }, 0.0);

        CHECK (cascade.processSample (0.25) == Approx (0.25).margin (1e-15));
    }

    SECTION ("only positive sample rates are stored")
    {
        // A valid rate other than the default goes in first, so a refused 0 or -1 shows up as
        // 96000 surviving, and a fallback to 44100 would be caught too.
        cascade.setSampleRate (96000.0);
        cascade.setSampleRate (0.0);
        cascade.setSampleRate (-1.0);
        CHECK (cascade.getSampleRate() == 96000.0);
        CHECK (cascade.getSamplePeriod() == Approx (1.0 / 96000.0));
    }

    SECTION ("direct form: impulse responses of simple sections, then the output gain")
    {
        cascade.setNumSections (2);
        cascade.setSection (0, 0.5, 0.5, 0.0, 0.0, 0.0);      // two-point average
        cascade.setSection (1, 1.0, 0.0, 0.0, -0.5, 0.0);     // one pole at 0.5
        cascade.setOutputGain (2.0);

        // An impulse leaves the average as 0.5, 0.5, 0, 0. The pole adds half its previous output,
        // giving 0.5, 0.75, 0.375, 0.1875, and the output gain of 2 doubles these to the values
        // below.
        const double expected[] = { 1.0, 1.5, 0.75, 0.375 };
        for (int n = 0; n < 4; ++n)
            CHECK (cascade.processSample (n == 0 ? 1.0 : 0.0) == Approx (expected[n]).margin (1e-15));
    }

    SECTION ("the section count is limited to the capacity")
    {
        // Requests are clamped to the range 0 to 12 rather than ignored. With no sections the
        // sample comes out exactly as it went in, since the output gain is still 1.
        cascade.setNumSections (40);
        CHECK (cascade.getNumSections() == 12);
        cascade.setNumSections (-2);
        CHECK (cascade.getNumSections() == 0);
        CHECK (cascade.processSample (0.3) == 0.3);
    }

    SECTION ("tiny values are flushed out of the state")
    {
        // The pole at 0.9 would turn a stored 1e-30 into 9e-31 on the next call. The second zero
        // therefore shows that the value was dropped from the state and not just from the output.
        cascade.setSection (0, 1.0, 0.0, 0.0, -0.9, 0.0);
        CHECK (cascade.processSample (1e-30) == 0.0);
        CHECK (cascade.processSample (0.0) == 0.0);
    }

    SECTION ("reset clears sections beyond those in use")
    {
        for (int i = 0; i < 12; ++i)
            cascade.setSection (i, 0.5, 0.2, 0.1, -0.3, 0.1);

        // A long run of ones leaves non-zero state in all twelve sections before the count is
        // reduced.
        for (int n = 0; n < 50; ++n)
            cascade.processSample (1.0);

        // Reset runs while only three sections are in use. If it cleared just those, sections 3 to
        // 11 would bring their old state back when the count returns to 12.
        cascade.setNumSections (3);
        cascade.reset();
        cascade.setNumSections (12);

        // The coefficients of the first cascade are not set again after its reset, so matching
        // this one exactly also requires that reset leaves coefficients alone.
        tarn::BiquadCascade fresh;
        for (int i = 0; i < 12; ++i)
            fresh.setSection (i, 0.5, 0.2, 0.1, -0.3, 0.1);

        for (int n = 0; n < 20; ++n)
        {
            const auto x = n == 0 ? 1.0 : 0.0;
            CHECK (cascade.processSample (x) == fresh.processSample (x));
        }
    }
}

TEST_CASE ("DecimationFilter coefficients", "[tarn]")
{
    tarn::DecimationFilter filter;

    SECTION ("constructed for factor 2")
    {
        CHECK (filter.getOversampling() == 2.0);
        CHECK (filter.getNumSections() == 6);
        CHECK (filter.getOutputGain() == 1.0);

        // In each row b0 equals b2 and b1 is smaller than twice b0, which puts the zeros on the
        // unit circle. Each row also has unity gain at DC: in the first, 2 * 0.8692244 +
        // 0.06502703 and 1 - 0.1727769 + 0.9762527 both come to 1.803476. The pole radius, sqrt
        // (a2), falls from about 0.988 in the first row to 0.583 in the last.
        const Row table[] = {
            { 0.8692244,  0.06502703, 0.8692244,  -0.1727769, 0.9762527 },
            { 0.7928216,  0.1123796,  0.7928216,  -0.2215605, 0.9195833 },
            { 0.6475398,  0.199162,   0.6475398,  -0.3376643, 0.8319059 },
            { 0.4340546,  0.2791584,  0.4340546,  -0.5444696, 0.6917372 },
            { 0.2068428,  0.2538975,  0.2068428,  -0.833747,  0.50133 },
            { 0.06642805, 0.1248978,  0.06642805, -1.081703,  0.3394572 },
        };

        for (int i = 0; i < 6; ++i)
            requireSection (filter, i, table[i], 2e-6);

        // Sections beyond the six in use stay pass-through.
        for (int i = 6; i < tarn::BiquadCascade::capacity; ++i)
            requireSection (filter, i, { 1.0, 0.0, 0.0, 0.0, 0.0 }, 0.0);
    }

    SECTION ("factor 4")
    {
        // Changing the factor has to redesign the existing object. The first and last sections are
        // sampled, the ones with the largest and smallest pole radius in the factor 2 table.
        filter.setOversampling (4.0);
        CHECK (filter.getOversampling() == 4.0);
        requireSection (filter, 0, { 0.8013005, -1.079993, 0.8013005, -1.461207, 0.9838146 }, 2e-6);
        requireSection (filter, 5, { 0.0180071, 0.0255063, 0.0180071, -1.567664, 0.6291848 }, 2e-6);
    }

    SECTION ("the sample rate cancels out of the design")
    {
        for (double factor : { 2.0, 4.0 })
        {
            tarn::DecimationFilter other;
            // The two filters differ only in sample rate, since the first keeps the one it was
            // constructed with. Equal coefficients mean the design depends on the oversampling
            // factor alone, and other tests rely on this when they leave the rate unset.
            other.setSampleRate (96000.0 * factor);
            other.setOversampling (factor);
            filter.setOversampling (factor);

            for (int i = 0; i < 6; ++i)
            {
                const auto a = filter.getSection (i), b = other.getSection (i);
                INFO ("factor " << factor << ", section " << i);
                CHECK (b.b0 == Approx (a.b0).epsilon (1e-12));
                CHECK (b.b1 == Approx (a.b1).epsilon (1e-12));
                CHECK (b.a1 == Approx (a.a1).epsilon (1e-12));
                CHECK (b.a2 == Approx (a.a2).epsilon (1e-12));
            }
        }
    }

    SECTION ("factors of 1 and below pass the signal through and keep the stored factor")
    {
        for (double factor : { 1.0, 0.5 })
        {
            // Factor 4 is set first because it differs from the constructed 2. The stored factor
            // can then be told apart from a default, and the sections have real coefficients that
            // must be replaced. Afterwards getOversampling still reports 4 although the sections
            // pass everything through, so it does not tell whether filtering is active.
            filter.setOversampling (4.0);
            filter.setOversampling (factor);
            CHECK (filter.getOversampling() == 4.0);

            for (int i = 0; i < tarn::BiquadCascade::capacity; ++i)
                requireSection (filter, i, { 1.0, 0.0, 0.0, 0.0, 0.0 }, 0.0);

            // Clearing the state separates this check of the coefficients from anything processed
            // on the previous pass.
            filter.reset();
            for (auto x : { 0.5, -0.25, 0.9, 0.0 })
                CHECK (filter.processSample (x) == Approx (x).margin (1e-15));
        }
    }
}

TEST_CASE ("DecimationFilter response", "[tarn]")
{
    // The stop edge is a fraction of the internal Nyquist frequency. The host's Nyquist lies at 1
    // / factor on that scale, 0.5 or 0.25, just below the edges 0.5108 and 0.2638. It is thus
    // inside the transition band, which is why its attenuation is well short of 96 dB.
    struct Case { double factor; double nyquistDb; double stopEdge; };
    const Case cases[] = { { 2.0, -59.3, 0.5108 }, { 4.0, -42.4, 0.2638 } };

    for (auto c : cases)
    {
        INFO ("factor " << c.factor);
        tarn::DecimationFilter filter;
        filter.setSampleRate (44100.0 * c.factor);
        filter.setOversampling (c.factor);
        // The host Nyquist frequency is pi / factor radians per internal sample, so one cycle
        // takes 4 samples at factor 2 and 8 at factor 4.
        const auto period = (int) (2.0 * c.factor);

        SECTION ("a sine at the host Nyquist frequency is attenuated as designed")
        {
            const auto dB = 20.0 * std::log10 (measureGain (filter, pi / c.factor, period));
            CHECK (dB == Approx (c.nyquistDb).margin (0.1));
        }

        SECTION ("a sine in the pass band keeps its level within the ripple")
        {
            // Frequencies 2 pi m / period, so that the measurement spans whole periods.
            const std::pair<int, int> tones[] = { { 1, 32 }, { 1, 16 }, { c.factor == 2.0 ? 23 : 11, 100 } };

            for (auto [m, tonePeriod] : tones)
            {
                const auto w = 2.0 * pi * m / tonePeriod;
                INFO ("w = " << w);
                // This guards the choice of tones against the band edge of 0.94 times the host
                // Nyquist. At factor 2 the highest tone is 2 pi * 23 / 100 = 0.46 pi against a
                // limit of 0.47 pi, and at factor 4 it is 0.22 pi against 0.235 pi.
                REQUIRE (w < 0.94 * pi / c.factor);
                const auto dB = 20.0 * std::log10 (measureGain (filter, w, tonePeriod));
                // The ripple lies wholly above unity, between 0 and 0.1 dB, so a gain even
                // slightly below 0 dB is a failure. The 1e-6 only absorbs rounding.
                CHECK (dB >= -1e-6);
                CHECK (dB <= 0.1 + 1e-6);
            }
        }

        SECTION ("the analytic response: ripple up to the band edge, 96 dB below its peak past the stop edge")
        {
            for (int i = 0; i <= 2000; ++i)
            {
                // The grid runs from DC at i = 0 to the band edge at i = 2000, both included,
                // which covers the frequencies between the measured tones.
                const auto dB = cascadeGainDb (filter, 0.94 * pi / c.factor * i / 2000.0);
                CHECK (dB >= -1e-6);
                CHECK (dB <= 0.1 + 1e-6);
            }

            // The sweep starts at the stop edge and ends at pi. The limit is 96 dB below the pass
            // band's peak of +0.1 dB, hence -95.9. A grid point that hit a zero exactly would give
            // minus infinity, which also passes.
            for (int i = 0; i <= 2000; ++i)
                CHECK (cascadeGainDb (filter, pi * (c.stopEdge + (1.0 - c.stopEdge) * i / 2000.0)) <= -95.9 + 1e-3);
        }

        SECTION ("a constant input settles to the same constant")
        {
            // DC sits at the bottom of the ripple, at exactly 0 dB, so the input value itself must
            // come back. Twenty thousand samples are far more than the slowest poles need to
            // settle.
            double y = 0.0;
            for (int n = 0; n < 20000; ++n)
                y = filter.processSample (0.7);

            CHECK (y == Approx (0.7).epsilon (1e-9));
        }

        SECTION ("after reset the output depends only on the new input")
        {
            // Full-level noise fills the state of the sections, so anything that reset left behind
            // would show in the impulse response compared below.
            const auto loud = noise (5000, 1.0f, 7);
            for (auto x : loud)
                filter.processSample (x);

            filter.reset();

            // No sample rate is set here. The comparison still holds because the coefficients do
            // not depend on it.
            tarn::DecimationFilter fresh;
            fresh.setOversampling (c.factor);

            for (int n = 0; n < 200; ++n)
            {
                const auto x = n == 0 ? 1.0 : 0.0;
                CHECK (filter.processSample (x) == Approx (fresh.processSample (x)).margin (1e-15));
            }
        }
    }
}

TEST_CASE ("DecimationFilter block decimation", "[tarn]")
{
    for (int factor : { 2, 4 })
    {
        INFO ("factor " << factor);
        const int numOut = 300;
        // The channels use different seeds, so swapped or mixed channels would fail the
        // comparisons.
        const auto left = noise (numOut * factor, 0.8f, 11);
        const auto right = noise (numOut * factor, 0.8f, 12);

        // Reference: every internal sample through the filter, keeping the last of each group.
        tarn::DecimationFilter reference;
        reference.setOversampling (factor);
        std::vector<float> expected ((size_t) numOut);
        // Each pass of the inner loop overwrites the same element, so the last output of the group
        // remains. At factor 2, output 0 is the filter's response at input 1 and output 1 its
        // response at input 3.
        for (int j = 0; j < numOut; ++j)
            for (int n = 0; n < factor; ++n)
                expected[(size_t) j] = (float) reference.processSample (left[(size_t) (j * factor + n)]);

        SECTION ("into a separate buffer")
        {
            tarn::DecimationFilter filter;
            filter.setOversampling (factor);
            std::vector<float> out ((size_t) numOut);
            filter.decimate (left.data(), out.data(), numOut, factor);

            for (int j = 0; j < numOut; ++j)
                CHECK (out[(size_t) j] == Approx (expected[(size_t) j]).margin (1e-7));
        }

        SECTION ("in place, and for both channels at once")
        {
            tarn::DecimationFilter filterLeft, filterRight, single;
            filterLeft.setOversampling (factor);
            filterRight.setOversampling (factor);
            single.setOversampling (factor);

            // The runs below write into their input, so they work on copies and leave the
            // originals for later use. Output j goes to index j, which is never beyond its group's
            // first input at j * factor.
            auto bufferLeft = left;
            auto bufferRight = right;
            tarn::BiquadCascade::decimateStereo (filterLeft, filterRight,
                                                 bufferLeft.data(), bufferRight.data(),
                                                 bufferLeft.data(), bufferRight.data(), numOut, factor);

            // The reference above covers only the left channel. The right one is checked against a
            // mono filter that also works in place, which tests the mono in-place case as well.
            auto inPlace = right;
            single.decimate (inPlace.data(), inPlace.data(), numOut, factor);

            // Only the first numOut elements hold results. What is left in the rest of the buffers
            // is not checked.
            for (int j = 0; j < numOut; ++j)
            {
                CHECK (bufferLeft[(size_t) j] == Approx (expected[(size_t) j]).margin (1e-7));
                CHECK (bufferRight[(size_t) j] == Approx (inPlace[(size_t) j]).margin (1e-7));
            }
        }
    }

    SECTION ("two channels with different section counts")
    {
        tarn::BiquadCascade left, right, referenceLeft, referenceRight;
        // Each filter and its reference get identical coefficients from one loop body. The left
        // channel has one section and the right two, so the stereo path cannot assume that both
        // channels are equally long.
        for (auto* c : { &left, &referenceLeft })
        {
            c->setNumSections (1);
            c->setSection (0, 0.5, 0.5, 0.0, -0.5, 0.0);
        }
        for (auto* c : { &right, &referenceRight })
        {
            c->setNumSections (2);
            c->setSection (0, 0.2, 0.0, 0.0, 0.3, 0.0);
            c->setSection (1, 1.0, -1.0, 0.0, 0.0, 0.0);
        }

        const auto input = noise (64, 1.0f, 5);
        std::vector<float> outLeft (32), outRight (32);
        // Both channels read the same input, which is allowed because the outputs are separate
        // buffers. The 64 samples are 32 groups of two.
        tarn::BiquadCascade::decimateStereo (left, right, input.data(), input.data(),
                                             outLeft.data(), outRight.data(), 32, 2);

        for (int j = 0; j < 32; ++j)
        {
            // The first result of each group is discarded, but the call is still needed to advance
            // the state. The second call, inside the checks, gives the output that is kept.
            referenceLeft.processSample (input[(size_t) (2 * j)]);
            referenceRight.processSample (input[(size_t) (2 * j)]);
            CHECK (outLeft[(size_t) j] == Approx (referenceLeft.processSample (input[(size_t) (2 * j + 1)])).margin (1e-7));
            CHECK (outRight[(size_t) j] == Approx (referenceRight.processSample (input[(size_t) (2 * j + 1)])).margin (1e-7));
        }
    }

    SECTION ("an empty group gives 0")
    {
        tarn::DecimationFilter filter;
        float x = 1.0f;
        // With a length of 0 there is no last sample to return, so the result is 0 even though the
        // pointer refers to a 1.
        CHECK (filter.processGroup (&x, 0) == 0.0);
    }
}

//==============================================================================
TEST_CASE ("Stereo decimation gives exactly the sample-by-sample results", "[tarn]")
{
    // The stereo path runs the sections skewed over the block; every output and
    // the state it leaves must still be bit for bit those of processSample, for
    // any section count, blocks shorter than the cascade, and in-place buffers.
    struct Case { int sections; int factor; std::vector<int> blocks; };

    // The blocks of a case run one after another on the same filters, so each starts from the
    // state the previous one left. In the last case a block of one output is 4 internal samples
    // for 12 sections, and the second case includes a block of no samples at all.
    const Case cases[] = {
        { 6, 2, { 512, 512, 1, 7 } },
        { 6, 4, { 3, 1, 0, 256 } },
        { 1, 2, { 5, 64 } },
        { 2, 1, { 1, 2, 3 } },
        { 5, 3, { 1, 2, 40 } },
        { 12, 2, { 2, 5, 11, 100 } },
        { 12, 4, { 1, 1, 1, 30 } },
    };

    std::mt19937 random (77);
    // With a1 within 0.45 and a2, halved below, within 0.225, the sum of their magnitudes stays
    // under 1. That keeps the poles inside the unit circle, so every random section is stable.
    std::uniform_real_distribution<double> coefficient (-0.45, 0.45);

    for (const auto& c : cases)
    {
        INFO ("sections " << c.sections << ", factor " << c.factor);
        tarn::BiquadCascade left, right, referenceLeft, referenceRight;

        for (auto* pair : { &left, &right })
        {
            pair->setNumSections (c.sections);

            // C++ does not fix the order in which function arguments are evaluated, so compilers
            // may hand out the random numbers differently. This does no harm because the
            // references are copied from these filters later.
            for (int k = 0; k < c.sections; ++k)
                pair->setSection (k, 1.0 + coefficient (random), coefficient (random), coefficient (random),
                                  coefficient (random), coefficient (random) * 0.5);

            // The gain falls between 0.3 and 1.2, so leaving it out or applying it twice would
            // change the output.
            pair->setOutputGain (0.75 + coefficient (random));
        }

        // The six-section cases swap the random coefficients for the real decimation design, whose
        // poles lie much closer to the unit circle. The random output gain stays.
        if (c.sections == 6)
        {
            tarn::DecimationFilter designed;
            designed.setOversampling (c.factor);

            for (auto* pair : { &left, &right })
                for (int k = 0; k < 6; ++k)
                {
                    const auto s = designed.getSection (k);
                    pair->setSection (k, s.b0, s.b1, s.b2, s.a1, s.a2);
                }
        }

        // The copies are taken once the coefficients are final and before any sample is processed.
        // Each pair thus starts identical, and a later difference can only come from the way the
        // samples are run.
        referenceLeft = left;
        referenceRight = right;
        int seed = 100;

        for (int block : c.blocks)
        {
            INFO ("block of " << block);
            // The extra sample keeps the vector from being empty when the block is 0, and the
            // reference loop never reads it. Advancing the seed gives every block and channel its
            // own noise.
            auto bufferLeft = noise (block * c.factor + 1, 0.9f, ++seed);
            auto bufferRight = noise (block * c.factor + 1, 0.9f, ++seed);
            std::vector<float> expectedLeft ((size_t) block), expectedRight ((size_t) block);

            // The reference must run before the stereo call, which writes its results over the
            // start of these same buffers.
            for (int j = 0; j < block; ++j)
            {
                double l = 0.0, r = 0.0;

                for (int n = 0; n < c.factor; ++n)
                {
                    l = referenceLeft.processSample (bufferLeft[(size_t) (j * c.factor + n)]);
                    r = referenceRight.processSample (bufferRight[(size_t) (j * c.factor + n)]);
                }

                expectedLeft[(size_t) j] = (float) l;
                expectedRight[(size_t) j] = (float) r;
            }

            tarn::BiquadCascade::decimateStereo (left, right, bufferLeft.data(), bufferRight.data(),
                                                 bufferLeft.data(), bufferRight.data(), block, c.factor);

            // Mismatches are counted so that a long block yields one check. The comparison is
            // exact, with no margin. For a block of 0 the count is trivially 0, and only the state
            // checks below have any effect.
            int mismatches = 0;

            for (int j = 0; j < block; ++j)
                mismatches += (bufferLeft[(size_t) j] != expectedLeft[(size_t) j]) + (bufferRight[(size_t) j] != expectedRight[(size_t) j]);

            CHECK (mismatches == 0);

            // The state carries on exactly: the next sample agrees on both channels.
            auto probeLeft = left, probeRight = right, probeReferenceLeft = referenceLeft, probeReferenceRight = referenceRight;
            // The probes are copies, so the extra sample does not disturb the filters that go on
            // to the next block. They compare doubles, which can reveal differences that rounding
            // the outputs to float would hide.
            CHECK (probeLeft.processSample (0.25) == probeReferenceLeft.processSample (0.25));
            CHECK (probeRight.processSample (-0.5) == probeReferenceRight.processSample (-0.5));
        }
    }
}

TEST_CASE ("TwoShelfSection response", "[tarn]")
{
    // Magnitude of an analog first-order shelf with prewarped frequencies: gain g
    // on the low side (or the high side) of the corner, unity on the other, and
    // the corner level at the corner.
    auto shelf = [] (double w, double frequency, double rate, double g, double level, bool isLow)
    {
        // At the corner the ratio is 1 and the squared gain (g^2 + eps2) / (1 + eps2) must equal
        // level^2, which solves to this expression. For g = 0.25 and level = 0.5 it gives (0.0625
        // - 0.25) / (0.25 - 1) = 0.25. The level must not be 1.
        const auto eps2 = (g * g - level * level) / (level * level - 1.0);
        const auto corner = std::tan (pi * frequency / rate);
        const auto omega = std::tan (w / 2.0);
        // The ratio is 0 at the shelved end, where the gain is g, and grows without bound towards
        // the other end, where it tends to 1. The high shelf divides by omega, so w must be above
        // 0.
        const auto ratio = isLow ? omega / corner : corner / omega;
        return std::sqrt ((g * g + eps2 * ratio * ratio) / (1.0 + eps2 * ratio * ratio));
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        INFO ("rate " << rate);
        tarn::TwoShelfSection section;
        section.setSampleRate (rate);
        // The coefficients are copied, so the rate has to be set first. A later rate change would
        // not reach the copy.
        const auto c = section.getCoefficients();

        auto response = [&c] (double w)
        {
            // The transfer function is evaluated on the unit circle with z^-1 = e^(-i w), taking
            // a0 as 1.
            const auto z1 = std::polar (1.0, -w);
            const auto z2 = z1 * z1;
            return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
        };

        // At each end of the spectrum one shelf is at 0.25 and the other at unity, so the product
        // is 0.25 both times. These ends are checked apart from the loop because the high-shelf
        // formula cannot take w = 0.
        CHECK (response (0.0) == Approx (0.25).epsilon (1e-12));
        CHECK (response (pi) == Approx (0.25).epsilon (1e-12));

        for (double f : { 50.0, 250.0, 1000.0, 4000.0, 12000.0 })
        {
            const auto w = 2.0 * pi * f / rate;
            // The section must equal the product of the two shelves. At 250 Hz the low shelf
            // contributes its corner level of 0.5, and the high shelf, still close to unity, pulls
            // the result slightly below that.
            const auto expected = shelf (w, 250.0, rate, 0.25, 0.5, true) * shelf (w, 4000.0, rate, 0.25, 0.5, false);
            INFO ("f = " << f);
            CHECK (response (w) == Approx (expected).epsilon (1e-9));
        }

        // A constant input run through processSample must settle to the DC gain, which ties the
        // sample loop to the coefficients examined above.
        double y = 0.0;
        for (int n = 0; n < 20000; ++n)
            y = section.processSample (1.0);

        CHECK (y == Approx (0.25).epsilon (1e-9));
    }
}
