// Interpolation kernels of the tarn module: the sinc table, the three
// playback qualities against their defining formulas, and a sine through each
// quality at non-integer ratios.

#include <catch2/catch.hpp>

#include "tarn/Fft.h"
#include "tarn/Interpolation.h"
#include "tarn/TarnMath.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
    using tarn::pi;

    /** A sample buffer with room for the widest kernel on both sides. */
    std::vector<float> makeNoise (int length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> data ((std::size_t) length);

        for (auto& v : data)
            v = dist (rng);

        return data;
    }

    /** One sinc table entry straight from its definition. */
    float sincEntry (int row, int column)
    {
        // d is the distance from tap column - 31 to the phase row / 4096. Row 2048 puts column 31
        // at 0.5 and column 32 at -0.5, the two taps on either side of the midpoint.
        const long double d = (long double) row / 4096.0L - (long double) (column - 31);

        // Reached at row 0, column 31, where the sinc below would be 0/0; its limit there is 1.
        if (d == 0.0L)
            return 1.0f;

        const long double w = std::cos (d * (long double) pi / 64.0L);
        const long double v = std::sin ((long double) pi * d) / ((long double) pi * d) * w * w;
        // Adding and subtracting roughly 0.1 in double rounds v to the spacing of doubles near the
        // sum, so magnitudes below about 5e-18 become exactly zero. Simplifying the two steps
        // algebraically would remove that rounding.
        const double flushed = ((double) v + 0.10000000149011612) - 0.10000000149011612;
        return (float) flushed;
    }

    /** The 513-tap kernel, tap by tap, in long double. A tap exactly on the
        interpolation point takes the sinc's limit.
    */
    double windowedSincReference (int index, double fraction, const float* samples, double ratio)
    {
        // The cut-off is 1/|ratio|, capped at full band: ratio 2 gives 0.5, while 0.25 would give
        // 4 and is held at 1. The inner max keeps ratio 0 from dividing by zero, and the absolute
        // value gives backward playback the same kernel as forward.
        const long double c = std::min (1.0L, 1.0L / std::max ((long double) std::abs (ratio), 1e-25L));
        // Negative fractions are treated as 0, and 0 itself becomes 1e-25. At k = 0 this leaves t
        // at -1e-25 rather than zero, so the quotient below yields the limit c by itself.
        const long double f = std::max ((long double) fraction, 1e-25L);
        const long double lpi = (long double) pi;
        long double sum = 0.0L;

        for (int k = -256; k <= 256; ++k)
        {
            // t is exactly zero when the fraction is 1 and k is 1, hence the separate case below.
            // The peak height c offsets the wider sinc of a reduced cut-off, so the taps still sum
            // to about 1.
            const long double t = (long double) k - f;
            const long double sinc = t != 0.0L ? std::sin (c * lpi * t) / (t * lpi) : c;
            const long double window = std::cos (t / 256.0L * lpi) * 0.5L + 0.5L;
            sum += sinc * window * (long double) samples[index + k];
        }

        return (double) sum;
    }

    /** The "Normal" polynomials written out as sums of powers. */
    double polynomialReference (const float* x, double fraction, int factor)
    {
        // The fraction runs from the place of x[2] to the place of x[3], so callers pass a pointer
        // two samples before the one being read.
        const double ym2 = x[0], ym1 = x[1], y0 = x[2], y1 = x[3], y2 = x[4], y3 = x[5];
        double c[6];
        double t = fraction;

        if (factor == 2 || factor == 4)
        {
            // Measured from the midpoint, the kernel is symmetric: even powers of t weight the
            // sums of mirrored samples, odd powers their differences. Reversing the six samples
            // and replacing the fraction with 1 minus itself therefore leaves the result
            // unchanged.
            t = fraction - 0.5;
            const double e1 = y0 + y1, e2 = ym1 + y2, e3 = ym2 + y3;
            const double o1 = y1 - y0, o2 = y2 - ym1, o3 = y3 - ym2;
            static const double k2[6][3] = {
                { 0.40513396007145713, 0.09251794438424393, 0.0023480660357067 },
                { 0.2834280633890669, 0.217032770240549, 0.01309294748731515 },
                { -0.19133768254035194, 0.16187844487943592, 0.02946017143111912 },
                { -0.16471626190554542, -0.00154547203542499, 0.03399271444851909 },
                { 0.03845798729588149, -0.05712936104242644, 0.0186675092992107 },
                { 0.04317950185225609, -0.01802814255926417, 0.00152170021558204 } };
            static const double k4[6][3] = {
                { 0.41496902959240894, 0.08343081932889224, 0.00160015038681571 },
                { 0.31625515004859783, 0.21197848565176958, 0.00956166668408054 },
                { -0.20327189654887537, 0.1798990843224928, 0.02337283412161328 },
                { -0.20209241069835732, 0.01760734419526, 0.02985927012435252 },
                { 0.0410094885876191, -0.06147760875085254, 0.02046802954581191 },
                { 0.06607747864416924, -0.0325507921195362, 0.00628989632244913 } };
            const auto& k = factor == 2 ? k2 : k4;

            for (int i = 0; i < 6; ++i)
            {
                const bool even = (i % 2) == 0;
                c[i] = k[i][0] * (even ? e1 : o1) + k[i][1] * (even ? e2 : o2) + k[i][2] * (even ? e3 : o3);
            }
        }
        else
        {
            // At fraction 0 this term alone remains, weighting x[0] to x[4] by 1, 26, 66, 26 and 1
            // over 120. These sum to 1, and for constant input the other coefficients cancel, so
            // the gain at DC is 1. The result is smoothed and generally differs from x[2].
            c[0] = (ym1 + y1) * 13.0 / 60.0 + (ym2 + y2) / 120.0 + y0 * 11.0 / 20.0;
            c[1] = (y1 - ym1) * 5.0 / 12.0 + (y2 - ym2) / 24.0;
            c[2] = (ym2 + y2) / 12.0 + (ym1 + y1) / 6.0 - y0 / 2.0;
            c[3] = (y2 - ym2) / 12.0 - (y1 - ym1) / 6.0;
            c[4] = (ym2 + y2) / 24.0 - (ym1 + y1) / 6.0 + y0 / 4.0;
            c[5] = (y3 - ym2) / 120.0 + (ym1 - y2) / 24.0 + (y1 - y0) / 12.0;
        }

        double result = 0.0;

        // std::pow (0, 0) is 1, so c[0] survives when t is zero.
        for (int i = 0; i < 6; ++i)
            result += c[i] * std::pow (t, i);

        return result;
    }

    bool closeTo (double actual, double expected, double relative, double absolute)
    {
        // The absolute part carries expected values near zero, where a relative bound alone would
        // shrink to nothing. With 1e-6 and 1e-7, an expected 0.5 may be off by 6e-7. A NaN fails
        // the comparison.
        return std::abs (actual - expected) <= relative * std::abs (expected) + absolute;
    }

    // Beside ordinary values the list holds the borders: 1e-30 lies under the reference's 1e-25
    // floor, -0.25 is out of range, 1/4096 is exactly one table row, 0.99999994 is the largest
    // float below 1, and 1 can arise when a fraction is rounded to float.
    const float fractions[] = { 0.0f, 1e-30f, -0.25f, 1.0f / 4096.0f, 0.1f, 0.25f, 0.5f,
                                0.73f, 0.999f, 0.99999994f, 1.0f };
}

//==============================================================================
TEST_CASE ("Sinc table matches its definition", "[tarn]")
{
    tarn::buildSincTableOnce();

    SECTION ("row 0 is a unit impulse at tap 0")
    {
        const float* row = tarn::getSincTableRow (0);
        CHECK (row[31] == 1.0f);

        for (int column = 0; column < tarn::sincTableTaps; ++column)
            if (column != 31)
                CHECK (std::abs (row[column]) < 1e-15f);
    }

    SECTION ("entries of sampled rows")
    {
        for (int row : { 1, 2, 7, 100, 1024, 2048, 3000, 4094, 4095 })
        {
            const float* values = tarn::getSincTableRow (row);

            for (int column = 0; column < tarn::sincTableTaps; ++column)
            {
                INFO ("row " << row << " column " << column);
                CHECK (closeTo (values[column], sincEntry (row, column), 2e-6, 1e-12));
            }
        }
    }

    SECTION ("the outermost tap fades out towards phase 0")
    {
        // By the definition this tap is about 1e-15 at row 1, where d is nearly -32 and the window
        // almost shut, and about 2e-8 at row 4095, where d is close to -31.
        CHECK (std::abs (tarn::getSincTableRow (1)[63]) < 1e-12f);
        CHECK (std::abs (tarn::getSincTableRow (4095)[63]) < 1e-6f);
        CHECK (std::abs (tarn::getSincTableRow (4095)[63]) > std::abs (tarn::getSincTableRow (1)[63]));
    }

    SECTION ("row look-up stays inside the table")
    {
        CHECK (tarn::getSincTableRowIndex (0.0f) == 0);
        CHECK (tarn::getSincTableRowIndex (0.5f) == 2048);
        // 0.99999994 times 4096 is 4095.99976 and truncates to the last row, whereas 1.0 gives
        // 4096, one past the end, and has to be clamped.
        CHECK (tarn::getSincTableRowIndex (0.99999994f) == 4095);
        CHECK (tarn::getSincTableRowIndex (1.0f) == 4095);
        CHECK (tarn::getSincTableRowIndex (-0.5f) == 0);
        // NaN fails every ordering comparison and has no defined conversion to int, so it needs a
        // definite row before any cast.
        CHECK (tarn::getSincTableRowIndex (std::nanf ("")) == 0);
        CHECK (tarn::getSincTableRow (-3) == tarn::getSincTableRow (0));
        CHECK (tarn::getSincTableRow (9999) == tarn::getSincTableRow (4095));
    }
}

TEST_CASE ("Interpolation kernels agree with their formulas", "[tarn]")
{
    tarn::buildSincTableOnce();
    const auto data = makeNoise (4096, 7);
    const float* samples = data.data();
    const int index = 2000;

    SECTION ("Extreme, over fractions and ratios")
    {
        // One instance serves all ratios and fractions, so weights left over from an earlier pair
        // would show up as a mismatch. The two free functions are held to the same reference.
        tarn::WindowedSincInterpolator kept;

        for (float ratio : { 0.0f, 0.25f, 1.0f, -1.0f, 1.0000001f, 1.5f, -1.5f, 2.0f, 3.7f, 16.0f })
            for (float fraction : fractions)
            {
                INFO ("ratio " << ratio << " fraction " << fraction);
                const double expected = windowedSincReference (index, fraction, samples, ratio);
                CHECK (closeTo (kept.process (index, fraction, samples, ratio), expected, 1e-6, 1e-7));
                CHECK (closeTo (tarn::interpolateWindowedSinc (index, fraction, samples, ratio), expected, 1e-6, 1e-7));
                CHECK (closeTo (tarn::interpolateWindowedSincDirect (index, fraction, samples, ratio), expected, 1e-6, 1e-7));
            }
    }

    SECTION ("Extreme, weights prepared once serve several channels")
    {
        const auto other = makeNoise (4096, 8);
        tarn::WindowedSincInterpolator interpolator;
        interpolator.prepare (0.3f, 1.7f);

        // Both channels are compared without tolerance against a one-shot computation, so the
        // first apply must leave the prepared weights untouched for the second.
        CHECK (interpolator.apply (index, samples) == tarn::interpolateWindowedSinc (index, 0.3f, samples, 1.7f));
        CHECK (interpolator.apply (index, other.data()) == tarn::interpolateWindowedSinc (index, 0.3f, other.data(), 1.7f));

        // Switching cut-offs back and forth gives what a fresh instance gives.
        interpolator.prepare (0.3f, 1.0f);
        interpolator.prepare (0.6f, 3.0f);
        interpolator.prepare (0.3f, 1.7f);
        CHECK (interpolator.apply (index, samples) == tarn::interpolateWindowedSinc (index, 0.3f, samples, 1.7f));
    }

    SECTION ("Extreme, edge behaviour")
    {
        // Fraction 0 at full band hits the sample itself; every other tap sits on a zero.
        for (float ratio : { 0.0f, 0.5f, 1.0f, -1.0f })
            CHECK (closeTo (tarn::interpolateWindowedSinc (index, 0.0f, samples, ratio), samples[index], 1e-6, 1e-7));

        // A fraction that rounded up to 1 reads the next sample, never 0/0.
        CHECK (closeTo (tarn::interpolateWindowedSinc (index, 1.0f, samples, 1.0f), samples[index + 1], 1e-6, 1e-7));
        // With the cut-off at 0.4, the tap on the interpolation point takes 0.4 as its weight, so
        // the zero distance has to be handled outside full band as well.
        CHECK (std::isfinite (tarn::interpolateWindowedSinc (index, 1.0f, samples, 2.5f)));

        CHECK (tarn::interpolateWindowedSinc (index, 0.4f, samples, -2.5f) == tarn::interpolateWindowedSinc (index, 0.4f, samples, 2.5f));
        CHECK (tarn::interpolateWindowedSinc (index, -0.4f, samples, 1.0f) == tarn::interpolateWindowedSinc (index, 0.0f, samples, 1.0f));

        // Halving the band keeps the gain at DC.
        const std::vector<float> ones (1024, 1.0f);

        for (float fraction : { 0.0f, 0.3f, 0.5f })
            CHECK (tarn::interpolateWindowedSinc (512, fraction, ones.data(), 2.0f) == Approx (1.0).margin (2e-3));
    }

    SECTION ("High")
    {
        for (float fraction : fractions)
        {
            // The phase is truncated to a row, with no blending between rows: 0.1 gives 409.6 and
            // so row 409. -0.25 clamps to row 0 and 1.0 to row 4095.
            const int row = std::min (4095, std::max (0, (int) (fraction * 4096.0f)));
            double expected = 0.0;

            // Offset j uses column j + 31, so the 64 taps cover index - 31 to index + 32 and
            // column 31 belongs to index itself.
            for (int j = -31; j <= 32; ++j)
                expected += (double) sincEntry (row, j + 31) * (double) samples[index + j];

            INFO ("fraction " << fraction);
            CHECK (closeTo (tarn::interpolateSincTable (index, fraction, samples), expected, 1e-6, 1e-7));
        }

        CHECK (closeTo (tarn::interpolateSincTable (index, 0.0f, samples), samples[index], 1e-6, 1e-7));
    }

    SECTION ("Normal, for each oversampling factor")
    {
        for (int factor : { 1, 2, 4, 0, 3 })
            for (float fraction : fractions)
            {
                INFO ("factor " << factor << " fraction " << fraction);
                const double expected = polynomialReference (samples + index, fraction, factor);
                CHECK (closeTo (tarn::interpolatePolynomial (index, fraction, samples, factor), expected, 1e-6, 1e-7));
            }

        // The B-spline reproduces straight lines, two samples later than the
        // sinc kernels.
        std::vector<float> ramp (16);

        for (int i = 0; i < 16; ++i)
            ramp[(std::size_t) i] = (float) i;

        // The six samples start at 4, so the point read is 4 + 2 + 0.25 = 6.25.
        CHECK (tarn::interpolatePolynomial (4, 0.25f, ramp.data(), 1) == Approx (6.25).epsilon (1e-6));
    }
}

TEST_CASE ("A sine through each interpolation quality stays clean", "[tarn]")
{
    tarn::buildSincTableOnce();

    constexpr double sampleRate = 44100.0;
    constexpr int fftSize = 16384;
    // The largest ratio, 2.3, ends near 1000.37 + 2.3 * 16383 = 38681, and the widest kernel adds
    // 256, so these 67584 samples cover every read.
    const int sourceLength = 4 * fftSize + 2048;

    std::vector<float> source ((std::size_t) sourceLength);

    for (int i = 0; i < sourceLength; ++i)
        source[(std::size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * i / sampleRate));

    // Kaiser window: side lobes far below the levels checked.
    std::vector<double> window ((std::size_t) fftSize);
    const double beta = 20.0;

    for (int i = 0; i < fftSize; ++i)
    {
        const double r = 2.0 * i / (fftSize - 1) - 1.0;
        window[(std::size_t) i] = std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - r * r)) / std::cyl_bessel_i (0.0, beta);
    }

    struct Quality
    {
        const char* name;
        int kind;               // 0 Normal, 1 High, 2 Extreme
        int factor;
        double promisedDb;      // no component away from the tone above this
    };

    const Quality qualities[] = {
        { "Normal x1", 0, 1, -110.0 },
        { "Normal x2", 0, 2, -110.0 },
        { "Normal x4", 0, 4, -110.0 },
        { "High", 1, 1, -90.0 },
        { "Extreme", 2, 1, -120.0 },
    };

    tarn::RealFFT fft;
    fft.setSize (fftSize);
    std::vector<double> frame ((std::size_t) fftSize), magnitudes ((std::size_t) fftSize / 2), phases ((std::size_t) fftSize / 2);

    for (const auto& quality : qualities)
        for (double ratio : { 0.7937005259840998, 1.0594630943592953, 1.4983070768766815, 2.3 })
        {
            tarn::WindowedSincInterpolator extreme;
            double position = 1000.37;

            for (int i = 0; i < fftSize; ++i)
            {
                const int idx = (int) position;
                const float fraction = (float) (position - idx);
                float value = 0.0f;

                // The polynomials take the first of their six samples, with the fraction counted
                // from the third, while the two sinc kernels take the sample just before the
                // point. The shift by 2 lines them up.
                if (quality.kind == 0)
                    value = tarn::interpolatePolynomial (idx - 2, fraction, source.data(), quality.factor);
                else if (quality.kind == 1)
                    value = tarn::interpolateSincTable (idx, fraction, source.data());
                else
                    value = extreme.process (idx, fraction, source.data(), (float) ratio);

                frame[(std::size_t) i] = value * window[(std::size_t) i];
                position += ratio;
            }

            fft.getMagnitudeAndPhase (frame.data(), magnitudes.data(), phases.data());

            const int peak = 1 + tarn::arrayMaxIndex (magnitudes.data() + 1, fftSize / 2 - 1);
            // Reading at a ratio scales the tone's frequency: ratio 2.3 gives 2300 Hz, or bin
            // 854.5 at 16384 points. The peak can land on either neighbour, hence the tolerance of
            // one bin.
            const double expectedBin = 1000.0 * ratio * fftSize / sampleRate;
            double worst = 0.0;

            // With beta 20 the window spreads the tone over about 6.4 bins to either side, so
            // skipping 24 keeps the tone itself out of the worst level.
            for (int k = 1; k < fftSize / 2; ++k)
                if (std::abs (k - peak) > 24)
                    worst = std::max (worst, magnitudes[(std::size_t) k]);

            INFO (quality.name << " at ratio " << ratio);
            CHECK (std::abs (peak - expectedBin) <= 1.0);
            CHECK (tarn::linToDb (worst / magnitudes[(std::size_t) peak]) < quality.promisedDb);
        }
}

//==============================================================================
TEST_CASE ("Runs of reads give exactly the single reads' values", "[tarn]")
{
    tarn::buildSincTableOnce();

    // Data with room for the widest kernel on both sides of every read.
    const auto noise = makeNoise (40000, 11);
    // Positions start near 10 and the table kernel reaches 31 samples back, to about -21.
    // Offsetting the pointer by 1000 makes such negative indices valid.
    const float* samples = noise.data() + 1000;

    struct Case { double start; double increment; int count; };
    const Case cases[] = {
        { 10.25, 1.0594630943592953, 64 },  // ordinary playback
        { 10.0, 0.5, 7 },                   // slow, a count that is no multiple of four
        { 10.75, 30.0, 64 },                // spread wider than one shared window
        { 5000.0, -3.3, 40 },               // backwards
        { 12.0, 0.0, 5 },                   // standing still, fraction 0
        { 12.999999, 1.0, 1 },              // fraction close to 1
    };

    for (const auto& c : cases)
    {
        std::vector<int> index;
        std::vector<float> fraction;

        for (int j = 0; j < c.count; ++j)
        {
            const double pos = c.start + c.increment * j;
            index.push_back ((int) pos);
            fraction.push_back ((float) (pos - (int) pos));
        }

        std::vector<float> run ((std::size_t) c.count);

        for (int oversampling : { 1, 2, 4 })
        {
            tarn::interpolatePolynomialRun (index.data(), fraction.data(), samples, oversampling, run.data(), c.count);

            // The run has to equal the single reads without any tolerance, and REQUIRE stops at
            // the first sample that differs.
            for (int j = 0; j < c.count; ++j)
                REQUIRE (run[(std::size_t) j] == tarn::interpolatePolynomial (index[(std::size_t) j], fraction[(std::size_t) j],
                                                                               samples, oversampling));
        }

        tarn::interpolateSincTableRun (index.data(), fraction.data(), samples, run.data(), c.count);

        for (int j = 0; j < c.count; ++j)
            REQUIRE (run[(std::size_t) j] == tarn::interpolateSincTable (index[(std::size_t) j], fraction[(std::size_t) j], samples));
    }
}
