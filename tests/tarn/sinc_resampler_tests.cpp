/*
 * Checks a sample-rate converter by feeding it synthetic tones and judging the output by phase,
 * level and spectrum. A tone goes through a new resampler for each conversion, and the helpers
 * then measure a stretch of output away from both ends, where the signal starts and stops. The
 * limit for unwanted components is not a fixed figure. It is computed from the interpolation
 * kernel's own taps, so the tests follow the kernel if its window or width changes.
 */
#include "tarn/SincResampler.h"
#include "tarn/TarnMath.h"
#include "tarn/Fft.h"

#include <catch2/catch.hpp>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    using tarn::twoPi;

    std::vector<float> sine (double frequency, double rate, int frames)
    {
        std::vector<float> x ((size_t) frames);

        for (int i = 0; i < frames; ++i)
            x[(size_t) i] = (float) (0.5 * std::sin (twoPi * frequency * i / rate));

        return x;
    }

    // The caller picks outFrames freely, so a test can ask for more output than the input covers.
    // Each call builds its own resampler, so no state passes from one conversion to the next.
    std::vector<float> resample (const std::vector<float>& input, int inRate, int outRate, int outFrames)
    {
        std::vector<float> out ((size_t) outFrames);
        tarn::SincResampler resampler (inRate, outRate);
        resampler.process (input.data(), (int) input.size(), out.data(), outFrames);
        return out;
    }

    /** The phase of the tone at frame first, referred to frame 0. */
    double phaseAt (const std::vector<float>& y, int first, int count, double omega)
    {
        // Correlates the frames with a rotating phasor of the tone's frequency. The phasor runs on
        // the absolute frame number, first + i, so a tone at exactly omega gives the same angle
        // for any first, and a difference between two calls shows a frequency error.
        std::complex<double> sum;

        for (int i = 0; i < count; ++i)
            sum += (double) y[(size_t) (first + i)] * std::polar (1.0, -omega * (first + i));

        return std::arg (sum);
    }

    /** Magnitudes of the bins of a rectangular-window FFT of size frames from first. */
    std::vector<double> spectrum (const std::vector<float>& y, int first, int size)
    {
        tarn::RealFFT fft;
        fft.setSize (size);
        std::vector<double> in ((size_t) size), out ((size_t) size);

        for (int i = 0; i < size; ++i)
            in[(size_t) i] = y[(size_t) (first + i)];

        fft.performForward (in.data(), out.data());
        std::vector<double> magnitudes ((size_t) size / 2);

        // Bins from 1 up are stored as pairs, real part at 2k and imaginary part at 2k + 1. Bin 0
        // is read from out[0] alone, so it is handled after the loop.
        for (int k = 1; k < size / 2; ++k)
            magnitudes[(size_t) k] = std::hypot (out[(size_t) (2 * k)], out[(size_t) (2 * k + 1)]);

        magnitudes[0] = std::abs (out[0]);
        return magnitudes;
    }

    /** The kernel's worst stop-band gain in dB for this ratio: the response of
        the continuous kernel (its taps at eight fractions between input frames)
        beyond the cut-off plus twice the window's main lobe, up to four times
        the input Nyquist frequency, relative to its response at 0 Hz. */
    double stopBandDecibels (double ratio)
    {
        constexpr int phases = 8;
        constexpr double pi = 3.14159265358979323846;
        std::vector<std::pair<double, double>> points;     // (time in input frames, weight)
        tarn::WindowedSincInterpolator kernel;

        for (int p = 0; p < phases; ++p)
        {
            kernel.prepare ((float) p / phases, (float) ratio);

            // With p = 2 the fraction is 0.25, so tap k = 1 lies at time 0.75. The eight tap sets
            // together sample the continuous kernel every 1/8 input frame, and their spectrum
            // repeats only every 16 pi, well beyond the 4 pi searched below.
            for (int k = -tarn::windowedSincHalfWidth; k <= tarn::windowedSincHalfWidth; ++k)
                points.emplace_back ((double) k - (double) p / phases, kernel.getWeight (k));
        }

        const auto response = [&] (double w)
        {
            std::complex<double> h;

            for (const auto& [t, weight] : points)
                h += weight * std::polar (1.0, -w * t);

            return std::abs (h);
        };

        // When the rate is lowered the cut-off drops with it: 48000 to 44100 gives about 0.919 of
        // the input Nyquist frequency. Raising the rate leaves it at 1.
        const double cutoff = ratio > 1.0 ? 1.0 / ratio : 1.0;
        const double dc = response (0.0);
        double worst = 0.0;

        for (double w = cutoff * pi + 8.0 * pi / 512.0; w <= 4.0 * pi; w += 0.002)
            worst = std::max (worst, response (w));

        // Dividing by the response at 0 Hz cancels the kernel's gain and the factor that comes
        // from pooling eight tap sets.
        return 20.0 * std::log10 (worst / dc);
    }
}

TEST_CASE ("Resampling a sine keeps its frequency and level, and adds nothing above the kernel's stop band", "[tarn][resampler]")
{
    struct Case { int inRate, outRate; };
    const Case cases[] = { { 48000, 44100 }, { 44100, 48000 }, { 44100, 96000 }, { 96000, 44100 }, { 44100, 44101 } };
    constexpr int fftSize = 32768, skip = 2000;

    for (const auto& c : cases)
    {
        // A tone exactly on an FFT bin of the output, close to 1 kHz.
        const int bin = (int) std::lround (1000.0 * fftSize / c.outRate);
        // At 44100 Hz the bin is 743 and the tone about 999.95 Hz. A whole number of periods then
        // fits the FFT, so the rectangular window spreads nothing into other bins that would count
        // as a spur.
        const double frequency = (double) bin * c.outRate / fftSize;
        const int outFrames = fftSize + 2 * skip;
        // For 48000 to 44100 the 36768 output frames span 40019 input frames. The 600 extra ones
        // keep real signal under the kernel at the end of the output.
        const int inFrames = (int) ((double) outFrames * c.inRate / c.outRate) + 600;
        const auto y = resample (sine (frequency, c.inRate, inFrames), c.inRate, c.outRate, outFrames);

        INFO (c.inRate << " to " << c.outRate);
        const double omega = twoPi * frequency / c.outRate;
        const int distance = fftSize - 4096;
        const double drift = phaseAt (y, skip + distance, 4096, omega) - phaseAt (y, skip, 4096, omega);
        // The windows lie 28672 frames apart, so a frequency error grows into a phase drift. At
        // 44100 Hz the limit of 0.01 cent, about 0.0058 Hz, is a drift of about 0.024 radians. The
        // drift is not unwrapped, so the formula holds for errors under half a turn, about 0.77
        // Hz.
        const double measured = frequency + drift / (twoPi * distance) * c.outRate;
        CHECK (std::abs (1200.0 * std::log2 (measured / frequency)) < 0.01);

        const auto magnitudes = spectrum (y, skip, fftSize);
        const double tone = magnitudes[(size_t) bin];
        // A sine of amplitude A has the magnitude A * N / 2 in its bin, here 0.5 * 32768 / 2 =
        // 8192.
        CHECK (tone / (0.5 * fftSize / 2) == Approx (1.0).margin (0.001));

        double worstSpur = 0.0;

        for (size_t k = 0; k < magnitudes.size(); ++k)
            if ((int) k != bin)
                worstSpur = std::max (worstSpur, magnitudes[k] / tone);

        const double spurDecibels = 20.0 * std::log10 (worstSpur);
        const double stopBand = stopBandDecibels ((double) c.inRate / c.outRate);
        INFO ("worst spur " << spurDecibels << " dB, stop band " << stopBand << " dB");
        CHECK (spurDecibels < stopBand);
        // Bounds the limit itself, since a poor kernel would raise stopBand and make the check
        // above easier to pass.
        CHECK (stopBand < -40.0);
    }
}

TEST_CASE ("Lowering the rate removes what the new rate cannot hold", "[tarn][resampler]")
{
    // 15 kHz at 44.1 kHz has no place below the Nyquist frequency of 22.05 kHz.
    const auto y = resample (sine (15000.0, 44100, 20000), 44100, 22050, 10000);
    double peak = 0.0;

    // The first and last 1000 frames are left out because the tone's abrupt start and end are not
    // a steady 15 kHz.
    for (int i = 1000; i < 9000; ++i)
        peak = std::max (peak, (double) std::abs (y[(size_t) i]));

    // At a ratio of 2 the stop band is searched from about 1.62 radians per input frame. The tone
    // lies at about 2.14, so what is left of it must stay under that worst gain.
    CHECK (20.0 * std::log10 (peak / 0.5) < stopBandDecibels (2.0));
}

TEST_CASE ("The resampler reads nothing outside its input, however short", "[tarn][resampler]")
{
    for (int frames : { 1, 2, 100, 600 })
    {
        std::vector<float> x ((size_t) frames, 1.0f);
        // At this ratio 100 input frames last for about 218 output frames, but 300 are requested,
        // so the resampler also has to produce output past the end of its input.
        const auto y = resample (x, 44100, 96000, frames * 3);

        for (float v : y)
            REQUIRE (std::isfinite (v));
    }
}
