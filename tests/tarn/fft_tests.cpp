// The tarn module's numeric helpers and its real FFT.

#include <catch2/catch.hpp>

#include "tarn/Fft.h"
#include "tarn/TarnMath.h"
#include "tarn/tarn_UnitTesting.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
    using tarn::pi;

    /** X_k = sum_j x_j e^(-2 pi i j k / N) for k = 0 .. N/2, in long double. */
    std::vector<std::pair<double, double>> directDft (const std::vector<double>& x)
    {
        const int n = (int) x.size();
        std::vector<long double> cosines ((std::size_t) n), sines ((std::size_t) n);

        // One period of cosine and sine is tabulated, since every phase in the sums below is a
        // whole multiple of 2 pi / n.
        for (int i = 0; i < n; ++i)
        {
            const long double angle = 2.0L * (long double) pi * i / n;
            cosines[(std::size_t) i] = std::cos (angle);
            sines[(std::size_t) i] = std::sin (angle);
        }

        std::vector<std::pair<double, double>> result;

        for (int k = 0; k <= n / 2; ++k)
        {
            long double re = 0.0L, im = 0.0L;

            for (int j = 0; j < n; ++j)
            {
                // The exponential repeats every n steps of j * k, so the remainder picks the table
                // entry. With n = 8, j = 5 and k = 3 the product 15 becomes index 7. The 64-bit
                // product avoids overflow for large sizes.
                const auto phase = (std::size_t) (((std::int64_t) j * k) % n);
                re += x[(std::size_t) j] * cosines[phase];
                im -= x[(std::size_t) j] * sines[phase];
            }

            result.emplace_back ((double) re, (double) im);
        }

        return result;
    }

    // The transform receives no length, so the caller must already have set its size to
    // input.size().
    std::vector<double> transform (tarn::RealFFT& fft, const std::vector<double>& input)
    {
        std::vector<double> output (input.size());
        fft.performForward (input.data(), output.data());
        return output;
    }
}

//==============================================================================
TEST_CASE ("Numeric helpers", "[tarn]")
{
    SECTION ("the module's self-check case passes")
    {
        tarn::testTarnGlobalFunctions();
    }

    SECTION ("level conversions at their thresholds")
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();

        // The threshold is inclusive, so 1e-12 returns the fixed -200. Just above it the plain
        // formula applies, and 20 log10 (2e-12) is about -233.98, which is lower than that fixed
        // value. Negative input and NaN also return -200.
        CHECK (tarn::linToDb (1e-12) == -200.0);
        CHECK (tarn::linToDb (2e-12) == Approx (-233.9794).margin (1e-3));
        CHECK (tarn::linToDb (10.0) == Approx (20.0).epsilon (1e-12));
        CHECK (tarn::linToDb (-1.0) == -200.0);
        CHECK (tarn::linToDb (nan) == -200.0);

        // Here too -200 itself counts as silence and gives exactly 0, while -199.9 is converted as
        // 10^(-9.995). NaN gives 0.
        CHECK (tarn::dBToLin (-200.0) == 0.0);
        CHECK (tarn::dBToLin (-199.9) == Approx (1.0116e-10).epsilon (1e-4));
        CHECK (tarn::dBToLin (20.0) == Approx (10.0).epsilon (1e-12));
        CHECK (tarn::dBToLin (nan) == 0.0);

        // A quarter of the way from 0 to 1 maps to a quarter of the way from 10 to 20.
        CHECK (tarn::linToLin (0.25, 0.0, 1.0, 10.0, 20.0) == 12.5);
        CHECK (tarn::linToLin (2.0, 0.0, 1.0, 0.0, 10.0) == 20.0);   // not clamped
    }

    SECTION ("array search")
    {
        const float ties[] = { 1.0f, 3.0f, 3.0f, -2.0f, -2.0f };
        const double values[] = { 0.5, -7.0, 9.0 };

        // With equal extremes the first one wins, so the 3s at 1 and 2 give index 1 and the -2s at
        // 3 and 4 give index 3. A null pointer or a count of 0 or less gives -1.
        CHECK (tarn::arrayMaxIndex (ties, 5) == 1);
        CHECK (tarn::arrayMinIndex (ties, 5) == 3);
        CHECK (tarn::arrayMaxIndex (values, 3) == 2);
        CHECK (tarn::arrayMaxIndex (values, 2) == 0);
        CHECK (tarn::arrayMinIndex (values, 1) == 0);
        CHECK (tarn::arrayMaxIndex (values, 0) == -1);
        CHECK (tarn::arrayMinIndex (ties, -3) == -1);
        CHECK (tarn::arrayMaxIndex ((const double*) nullptr, 4) == -1);
    }

    SECTION ("integer tests")
    {
        CHECK (tarn::isEven (0));
        CHECK (tarn::isEven (-2));
        // In C++ -3 % 2 is -1, so an odd test that compared the remainder with 1 would miss
        // negative numbers.
        CHECK (tarn::isOdd (-3));

        struct Case { std::uint64_t n; bool expected; };
        // Zero must be refused, although the usual test n & (n - 1) == 0 accepts it. The large
        // values catch arithmetic done in too few bits: 2^32 would turn into 0 if it were cut to
        // 32 bits.
        const Case cases[] = { { 0, false }, { 1, true }, { 3, false }, { 6, false }, { 1024, true },
                               { 1u << 31, true }, { (1u << 31) + 1u, false }, { 3000000000u, false },
                               { 0xffffffffu, false }, { std::uint64_t (1) << 32, true } };

        for (const auto& c : cases)
        {
            INFO (c.n);
            CHECK (tarn::isPowerOfTwo (c.n) == c.expected);
        }

        CHECK_FALSE (tarn::isPowerOfTwo (-4));
    }
}

TEST_CASE ("RealFFT agrees with a direct DFT", "[tarn]")
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    // One object serves all sizes, so each setSize must leave nothing behind from the smaller
    // transform before it.
    tarn::RealFFT fft;

    for (int n = 2; n <= 4096; n *= 2)
    {
        std::vector<double> input ((std::size_t) n);

        for (auto& v : input)
            v = dist (rng);

        fft.setSize (n);
        const auto output = transform (fft, input);
        const auto expected = directDft (input);
        // Rounding errors build up with the length of the sums, so the limit grows with n, from
        // 2e-12 at size 2 to about 4.1e-9 at 4096.
        const double tolerance = 1e-12 * n;

        INFO ("size " << n);
        REQUIRE (fft.getSize() == n);
        // The DC and Nyquist bins of a real signal have no imaginary part, so they share the first
        // two slots and the whole spectrum fits in n values.
        CHECK (std::abs (output[0] - expected[0].first) < tolerance);
        CHECK (std::abs (output[1] - expected[(std::size_t) n / 2].first) < tolerance);

        double worst = 0.0;

        // The other bins are stored as real and imaginary pairs at 2k and 2k + 1. Size 2 has none,
        // so the loop is skipped and worst stays 0.
        for (int k = 1; k < n / 2; ++k)
        {
            worst = std::max (worst, std::abs (output[(std::size_t) (2 * k)] - expected[(std::size_t) k].first));
            worst = std::max (worst, std::abs (output[(std::size_t) (2 * k + 1)] - expected[(std::size_t) k].second));
        }

        CHECK (worst < tolerance);

        // In place gives the same, and a second run reuses the built tables.
        auto inPlace = input;
        fft.performForward (inPlace.data(), inPlace.data());
        CHECK (inPlace == output);
    }
}

TEST_CASE ("RealFFT layout, scaling and sizes", "[tarn]")
{
    constexpr int n = 256;
    tarn::RealFFT fft;
    REQUIRE (fft.getSize() == n);
    CHECK (fft.getLog2Size() == 8);
    CHECK (fft.getNormalisationMode() == 1);
    CHECK (fft.getScale() == 1.0);

    std::vector<double> ones ((std::size_t) n, 1.0), alternating ((std::size_t) n), cosine ((std::size_t) n), sine ((std::size_t) n);

    for (int j = 0; j < n; ++j)
    {
        alternating[(std::size_t) j] = (j % 2) == 0 ? 1.0 : -1.0;
        // Three cycles in the buffer put the energy in bin 3, which is stored at outputs 6 and 7.
        cosine[(std::size_t) j] = std::cos (2.0 * pi * 3.0 * j / n);
        sine[(std::size_t) j] = std::sin (2.0 * pi * 3.0 * j / n);
    }

    // Each input has two outputs worth naming; all others are zero.
    struct Expectation { const std::vector<double>* input; int indexA; double valueA; int indexB; double valueB; };
    // A unit cosine sums to n / 2 = 128 in the real part. The sine gives -128 in the imaginary
    // part because the forward transform uses e^(-i x). The alternating signal is the Nyquist
    // tone, so its full sum of 256 lands in output 1.
    const Expectation expectations[] = {
        { &ones, 0, n, 1, 0.0 },
        { &alternating, 0, 0.0, 1, n },
        { &cosine, 6, n / 2.0, 7, 0.0 },
        { &sine, 6, 0.0, 7, -n / 2.0 },
    };

    // Mode 1 (the default) leaves forward transforms unscaled, mode 0 divides
    // them by N, mode 2 by sqrt N, any other mode never scales.
    struct Mode { int mode; double divisor; };
    const Mode modes[] = { { 1, 1.0 }, { 0, n }, { 2, std::sqrt ((double) n) }, { 7, 1.0 } };

    SECTION ("known inputs in every normalisation mode")
    {
        for (const auto& m : modes)
            for (const auto& e : expectations)
            {
                fft.setNormalisationMode (m.mode);
                const auto output = transform (fft, *e.input);

                for (int i = 0; i < n; ++i)
                {
                    const double expected = i == e.indexA ? e.valueA : (i == e.indexB ? e.valueB : 0.0);
                    INFO ("mode " << m.mode << " output " << i);
                    // Most expected values are 0, where a relative tolerance would allow no error
                    // at all, so an absolute margin is needed.
                    CHECK (output[(std::size_t) i] == Approx (expected / m.divisor).margin (1e-10));
                }
            }
    }

    SECTION ("direction only changes the scale, and a forward transform resets it")
    {
        fft.setNormalisationMode (1);
        fft.setDirection (1);
        CHECK (fft.getDirection() == 1);
        CHECK (fft.getScale() == 1.0 / n);

        // A direction of 2 is ignored and leaves the earlier 1 in place.
        fft.setDirection (2);
        CHECK (fft.getDirection() == 1);

        // The forward transform sets the direction back to 0 before it scales. Had the inverse
        // scale of 1 / n still applied, output 0 would be 1 instead of 256.
        const auto output = transform (fft, ones);
        CHECK (fft.getDirection() == 0);
        CHECK (fft.getScale() == 1.0);
        CHECK (output[0] == Approx (n));
    }

    SECTION ("invalid sizes are ignored")
    {
        // Sizes that are not powers of two, or are below 2, leave the current size unchanged.
        for (int size : { 300, 1, 0, -256, 3 })
        {
            fft.setSize (size);
            CHECK (fft.getSize() == n);
        }

        fft.setSize (2);
        CHECK (fft.getSize() == 2);
        CHECK (fft.getLog2Size() == 1);
        fft.setSize (4096);
        CHECK (fft.getLog2Size() == 12);

        // The tables are discarded just before a transform, which must therefore rebuild them
        // itself. An impulse at index 1 has the spectrum e^(-2 pi i k / N), so bin 1, at outputs 2
        // and 3, shows the finest step of the tables directly.
        fft.resetTables();
        std::vector<double> impulse (4096, 0.0);
        impulse[1] = 1.0;
        const auto output = transform (fft, impulse);
        CHECK (output[2] == Approx (std::cos (2.0 * pi / 4096)));
        CHECK (output[3] == Approx (-std::sin (2.0 * pi / 4096)));
    }

    SECTION ("magnitudes and phases")
    {
        // Each array holds n / 2 entries, one per bin below Nyquist.
        std::vector<double> magnitudes ((std::size_t) n / 2), phases ((std::size_t) n / 2);
        std::vector<double> zeros ((std::size_t) n, 0.0);
        fft.setNormalisationMode (1);

        fft.getMagnitudeAndPhase (zeros.data(), magnitudes.data(), phases.data());

        // A bin of magnitude 0 has no defined angle, and the phase reported for it is 0.
        for (int k = 1; k < n / 2; ++k)
        {
            CHECK (magnitudes[(std::size_t) k] == 0.0);
            CHECK (phases[(std::size_t) k] == 0.0);
        }

        // Bin 0 carries the signed DC and Nyquist values.
        std::vector<double> signal ((std::size_t) n);

        // Each term lands in a place of its own. The offset gives -0.5 * 256 = -128 in
        // magnitudes[0], the alternating part gives 0.25 * 256 = 64 in phases[0], and the cosine
        // gives 128 with phase 0.7 in bin 5.
        for (int j = 0; j < n; ++j)
            signal[(std::size_t) j] = -0.5 + 0.25 * alternating[(std::size_t) j] + std::cos (2.0 * pi * 5.0 * j / n + 0.7);

        fft.getMagnitudeAndPhase (signal.data(), magnitudes.data(), phases.data());
        CHECK (magnitudes[0] == Approx (-0.5 * n));
        CHECK (phases[0] == Approx (0.25 * n));
        CHECK (magnitudes[5] == Approx (n / 2.0));
        CHECK (phases[5] == Approx (0.7));
        // Only the magnitude of this empty bin is checked. Its phase would be the angle of
        // rounding noise.
        CHECK (magnitudes[6] == Approx (0.0).margin (1e-10));
    }
}
