// Speed of the tarn DSP kernels, in nanoseconds per output sample.
//
// Every case is one function in the table at the end of this file: it runs
// its kernel over a stretch of samples and returns the time per output
// sample. Run the program on an otherwise idle machine; the figures are the
// best of several repetitions.

#include "tarn/Interpolation.h"
#include "tarn/DecimationFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

//==============================================================================
// Shared measuring tools

/** Keeps results alive so that the optimiser cannot drop the measured work. */
volatile double resultSink = 0.0;

/** Calls run (which produces samplesPerRun output samples) repeatedly for
    about a quarter of a second and returns the best time per output sample.
*/
template <typename Function>
double bestNanosecondsPerSample (int samplesPerRun, Function&& run)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    const auto deadline = Clock::now() + std::chrono::milliseconds (250);
    int repetitions = 0;

    do
    {
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        best = std::min (best, elapsed.count() / samplesPerRun);
        ++repetitions;
    }
    while (Clock::now() < deadline || repetitions < 3);

    return best;
}

/** A stretch of noise with room for the widest kernel at both ends. */
const std::vector<float>& getSource()
{
    static const std::vector<float> source = []
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> data (1 << 16);

        for (auto& v : data)
            v = dist (rng);

        return data;
    }();

    return source;
}

constexpr int guard = 300;

/** Reads numSamples output samples at the given ratio (a new ratio per sample
    when vibrato is set), wrapping inside the source, through read (index,
    fraction, samples, ratio).
*/
template <typename Read>
double runInterpolation (int numSamples, double ratio, bool vibrato, Read&& read)
{
    const auto& source = getSource();
    const double end = (double) source.size() - guard;

    return bestNanosecondsPerSample (numSamples, [&]
    {
        double position = guard + 0.37;
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double r = vibrato ? ratio * (1.0 + 0.01 * std::sin (i * 0.001)) : ratio;
            const int index = (int) position;
            sum += read (index, (float) (position - index), source.data(), (float) r);
            position += r;

            if (position >= end)
                position -= end - guard;
        }

        resultSink = resultSink + sum;
    });
}

constexpr double semitoneUp = 1.0594630943592953;
constexpr double semitoneDown = 0.9438743126816935;

//==============================================================================
// Interpolation ("Normal", "High", "Extreme")

double normalFactor1()
{
    return runInterpolation (1 << 16, semitoneUp, false, [] (int i, float f, const float* s, float)
    {
        return tarn::interpolatePolynomial (i - 2, f, s, 1);
    });
}

double normalFactor2()
{
    return runInterpolation (1 << 16, semitoneUp, false, [] (int i, float f, const float* s, float)
    {
        return tarn::interpolatePolynomial (i - 2, f, s, 2);
    });
}

double normalFactor4()
{
    return runInterpolation (1 << 16, semitoneUp, false, [] (int i, float f, const float* s, float)
    {
        return tarn::interpolatePolynomial (i - 2, f, s, 4);
    });
}

double high()
{
    tarn::buildSincTableOnce();

    return runInterpolation (1 << 16, semitoneUp, false, [] (int i, float f, const float* s, float)
    {
        return tarn::interpolateSincTable (i, f, s);
    });
}

double extremeFullBand()
{
    tarn::WindowedSincInterpolator interpolator;

    return runInterpolation (1 << 13, semitoneDown, false, [&] (int i, float f, const float* s, float r)
    {
        return interpolator.process (i, f, s, r);
    });
}

double extremeLoweredCutoff()
{
    tarn::WindowedSincInterpolator interpolator;

    return runInterpolation (1 << 13, semitoneUp, false, [&] (int i, float f, const float* s, float r)
    {
        return interpolator.process (i, f, s, r);
    });
}

double extremeRatioChangingEverySample()
{
    tarn::WindowedSincInterpolator interpolator;

    return runInterpolation (1 << 13, semitoneUp, true, [&] (int i, float f, const float* s, float r)
    {
        return interpolator.process (i, f, s, r);
    });
}

double extremeStereoPerChannel()
{
    // One set of weights serves both channels of a stereo zone.
    tarn::WindowedSincInterpolator interpolator;
    const float* right = getSource().data() + 7;

    return runInterpolation (1 << 13, semitoneUp, false, [&] (int i, float f, const float* s, float r)
    {
        interpolator.prepare (f, r);
        return interpolator.apply (i, s) + interpolator.apply (i, right);
    }) / 2.0;
}

double extremeDirect()
{
    return runInterpolation (1 << 10, semitoneUp, false, [] (int i, float f, const float* s, float r)
    {
        return tarn::interpolateWindowedSincDirect (i, f, s, r);
    });
}

//==============================================================================
// Decimation filter (oversampling factors 2 and 4)
//
// >>> Add the decimation filter's case functions here, and one line per case
// >>> in the table below, in its marked place.

/** Decimates a stretch of noise by factor on one channel (or on both channels
    of a voice at once) and returns the time per output sample and channel.
*/
double runDecimation (int factor, bool stereo)
{
    constexpr int numOutput = 1 << 12;
    const auto& source = getSource();
    const float* left = source.data();
    const float* right = source.data() + (size_t) numOutput * (size_t) factor;
    std::vector<float> outLeft (numOutput), outRight (numOutput);

    tarn::DecimationFilter filterLeft, filterRight;
    filterLeft.setOversampling (factor);
    filterRight.setOversampling (factor);

    const auto ns = bestNanosecondsPerSample (numOutput, [&]
    {
        if (stereo)
            tarn::BiquadCascade::decimateStereo (filterLeft, filterRight, left, right,
                                                 outLeft.data(), outRight.data(), numOutput, factor);
        else
            filterLeft.decimate (left, outLeft.data(), numOutput, factor);

        resultSink = resultSink + outLeft[numOutput - 1] + outRight[numOutput - 1];
    });

    return stereo ? ns / 2.0 : ns;
}

double decimationFactor2()          { return runDecimation (2, false); }
double decimationFactor4()          { return runDecimation (4, false); }
double decimationFactor2Stereo()    { return runDecimation (2, true); }
double decimationFactor4Stereo()    { return runDecimation (4, true); }

//==============================================================================
enum class Role
{
    plain,
    extremeFast,        // compared with extremeDirect: must be at least 5 times faster
    extremeDirect
};

struct BenchCase
{
    const char* name;
    double (*run)();
    Role role;
};

const BenchCase benchCases[] = {
    { "Normal, factor 1 (B-spline)", normalFactor1, Role::plain },
    { "Normal, factor 2", normalFactor2, Role::plain },
    { "Normal, factor 4", normalFactor4, Role::plain },
    { "High (64-tap table)", high, Role::plain },
    { "Extreme, ratio 0.94 (full band)", extremeFullBand, Role::plain },
    { "Extreme, ratio 1.06 (cut-off follows ratio)", extremeLoweredCutoff, Role::extremeFast },
    { "Extreme, ratio changing every sample", extremeRatioChangingEverySample, Role::plain },
    { "Extreme, stereo, per channel", extremeStereoPerChannel, Role::plain },
    { "Extreme, ratio 1.06, direct sin/cos per tap", extremeDirect, Role::extremeDirect },

    // >>> Decimation filter cases (factors 2 and 4) go here.
    { "Decimation, factor 2", decimationFactor2, Role::plain },
    { "Decimation, factor 4", decimationFactor4, Role::plain },
    { "Decimation, factor 2, stereo, per channel", decimationFactor2Stereo, Role::plain },
    { "Decimation, factor 4, stereo, per channel", decimationFactor4Stereo, Role::plain },
};

} // namespace

int main()
{
    std::printf ("%-48s %12s\n", "case", "ns/sample");

    double fast = 0.0, direct = 0.0;

    for (const auto& c : benchCases)
    {
        const double ns = c.run();
        std::printf ("%-48s %12.1f\n", c.name, ns);
        std::fflush (stdout);

        if (c.role == Role::extremeFast)
            fast = ns;
        else if (c.role == Role::extremeDirect)
            direct = ns;
    }

    if (fast > 0.0 && direct > 0.0)
    {
        const double speedUp = direct / fast;
        std::printf ("\nExtreme: the kernel is %.1f times faster than the direct evaluation (at least 5 required): %s\n",
                     speedUp, speedUp >= 5.0 ? "ok" : "TOO SLOW");
        return speedUp >= 5.0 ? 0 : 1;
    }

    return 0;
}
