// The tarn module's spectral onset detector.

#include <catch2/catch.hpp>

#include "tarn/OnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int frameSize = 512;

    /** Four seconds of noise at -60 dB with a decaying noise burst ("click")
        every half second from 0.5 s on.
    */
    struct ClickTrain
    {
        ClickTrain (double noiseLevel = 0.001)
        {
            // One generator with a fixed seed makes both the noise and the bursts, so trains built
            // in different tests hold the same samples.
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            samples.resize (4 * (std::size_t) sampleRate);

            for (auto& v : samples)
                v = (float) noiseLevel * dist (rng);

            // Clicks start every 22050 samples; the seventh begins at 154350 and its 2000 samples
            // end well inside the buffer's 176400.
            for (int click = 1; click <= 7; ++click)
            {
                const int start = click * (int) sampleRate / 2;
                clickStarts.push_back (start);

                // The burst decays by a factor of e every 200 samples. At its cut after 2000 it is
                // down to about 0.5 * e^-10, or 2e-5, far below the noise, so its end makes no
                // click of its own.
                for (int i = 0; i < 2000; ++i)
                    samples[(std::size_t) (start + i)] += (float) (0.5 * dist (rng) * std::exp (-i / 200.0));
            }
        }

        std::vector<float> samples;
        std::vector<int> clickStarts;
    };

    /** Runs consecutive frames (hop = frame size) and returns the start of
        every frame that reported an onset.
    */
    std::vector<int> detectOnsets (tarn::OnsetDetector& detector, const std::vector<float>& samples)
    {
        std::vector<int> onsets;
        // The detector may use another frame size than the one asked for, so the hop follows what
        // it reports. A remainder shorter than a frame at the end is not analysed.
        const int n = detector.getFrameSize();

        for (int p = 0; p + n <= (int) samples.size(); p += n)
            if (detector.process (samples.data() + p, n))
                onsets.push_back (p);

        return onsets;
    }

    /** The frames in which the clicks start. */
    std::vector<int> clickFrames (const ClickTrain& train)
    {
        std::vector<int> frames;

        // Integer division rounds down to a frame start: the click at 22050 falls in frame 43,
        // reported as 22016.
        for (int start : train.clickStarts)
            frames.push_back (start / frameSize * frameSize);

        return frames;
    }

    // Settings the slicer uses at sensitivity 0.5.
    constexpr double relaxTime = 0.7, threshold = 0.5, medianSpanTime = 0.16, minimumGapTime = 0.09;
}

//==============================================================================
TEST_CASE ("Onset detector settings derived from times", "[tarn]")
{
    // Times become frames as time * 44100 / 512, rounded to nearest: 0.16 s is 13.78 and gives 14,
    // 0.09 s is 7.75 and gives 8. The median span has a floor of 3, and a negative gap becomes 0.
    struct Case { double medianSpanTime, minimumGapTime; int medianSpan, minimumGap; };
    const Case cases[] = {
        { 0.2, 0.06, 17, 5 },
        { 0.16, 0.09, 14, 8 },
        { 0.01, 0.0, 3, 0 },
        { -1.0, -1.0, 3, 0 },
    };

    for (const auto& c : cases)
    {
        tarn::OnsetDetector detector (sampleRate, frameSize, 0.5, 0.3, c.medianSpanTime, c.minimumGapTime);
        INFO ("median span time " << c.medianSpanTime);
        CHECK (detector.getMedianSpan() == c.medianSpan);
        CHECK (detector.getMinimumGap() == c.minimumGap);
    }

    tarn::OnsetDetector detector (sampleRate, frameSize, 0.5, 0.3, 0.2, 0.06);
    CHECK (detector.getFrameSize() == frameSize);
    // The coefficient applies once per hop of 256 and decays to a tenth over the relax time: for
    // 0.5 s it is exp (-0.0267), about 0.974.
    CHECK (detector.getRelaxCoefficient() == Approx (std::exp (256 * -2.30258509 / (44100.0 * 0.5))));
    CHECK (detector.getNormalisationFactor() == Approx (231.70475 / std::pow (512.0, 1.5)));

    // Frame, peaks, two median spans and three values per bin, in doubles.
    CHECK (detector.getMemorySize() == (512 + 257 + 2 * 17 + 3 * 255) * (int) sizeof (double));
    // Function 0 keeps nothing per bin, function 6 one value and the default three, for the 255
    // bins between DC and Nyquist. That makes 803, 1058 and 1568 doubles.
    CHECK (tarn::OnsetDetector (sampleRate, frameSize, 0.5, 0.3, 0.2, 0.06, 0).getMemorySize()
           == (512 + 257 + 2 * 17) * (int) sizeof (double));
    CHECK (tarn::OnsetDetector (sampleRate, frameSize, 0.5, 0.3, 0.2, 0.06, 6).getMemorySize()
           == (512 + 257 + 2 * 17 + 255) * (int) sizeof (double));

    detector.setRelaxTime (0.25, 128);
    CHECK (detector.getRelaxCoefficient() == Approx (std::exp (128 * -2.30258509 / (0.25 * 44100.0))));
    // A relax time of zero would divide by zero in the formula; the coefficient 0 expected here
    // means nothing is carried over from one hop to the next.
    detector.setRelaxTime (0.0, 128);
    CHECK (detector.getRelaxCoefficient() == 0.0);
    detector.setRelaxTime (-1.0, 128);          // would grow without bound
    CHECK (detector.getRelaxCoefficient() == 0.0);
}

TEST_CASE ("Onset detector frame sizes and sample counts are kept safe", "[tarn]")
{
    // Requests are raised to the next power of two with a minimum of 4, so 300 becomes 512 and 3
    // becomes 4. Zero and negative sizes also give 4, and 1 << 20 is held at the maximum.
    struct Case { int requested, used; };
    const Case cases[] = { { 512, 512 }, { 4, 4 }, { 300, 512 }, { 3, 4 }, { 0, 4 }, { -64, 4 },
                           { 1 << 20, tarn::OnsetDetector::maximumFrameSize } };

    for (const auto& c : cases)
    {
        tarn::OnsetDetector detector (sampleRate, c.requested, 0.5, 0.3, 0.1, 0.05);
        INFO ("requested " << c.requested);
        CHECK (detector.getFrameSize() == c.used);

        // A full frame, an oversized count and a null pointer all stay inside it.
        const std::vector<float> samples ((std::size_t) c.used * 2 + 16, 0.25f);
        detector.process (samples.data(), c.used);
        detector.process (samples.data(), (int) samples.size());
        detector.process (nullptr, 100);
        detector.process (samples.data(), -5);
        CHECK (std::isfinite (detector.getPostValue()));
    }

    // An oversized count analyses exactly one frame.
    const ClickTrain train;
    tarn::OnsetDetector exact (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime);
    tarn::OnsetDetector oversized (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime);

    for (int p = 0; p < 40 * frameSize; p += frameSize)
    {
        // The last frame starts at 19968, so 5000 samples are there to be read. The detection
        // values are compared exactly, so taking in even part of a second frame would show.
        CHECK (exact.process (train.samples.data() + p, frameSize) == oversized.process (train.samples.data() + p, 5000));
        CHECK (exact.getDetectionValue() == oversized.getDetectionValue());
    }
}

TEST_CASE ("Onset detector finds clicks in noise and nothing in silence", "[tarn]")
{
    SECTION ("silence")
    {
        const std::vector<float> silence (4 * (std::size_t) sampleRate, 0.0f);
        // The threshold is 0.01 here instead of 0.5, so even a small value produced by the silence
        // would count.
        tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, 0.01, medianSpanTime, minimumGapTime);
        CHECK (detectOnsets (detector, silence).empty());
    }

    SECTION ("a click train, with each detection function that follows magnitudes")
    {
        const ClickTrain train;

        // Comparing whole vectors rules out extra onsets as well as missed ones.
        for (int type : { 0, 1, 3, 5 })
        {
            tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime, type);
            INFO ("detection function " << type);
            CHECK (detectOnsets (detector, train.samples) == clickFrames (train));
        }
    }

    SECTION ("the unrectified complex domain and the Kullback-Leibler distance find every click")
    {
        const ClickTrain train;

        // Extra onsets are accepted for these two; each click frame merely has to be among those
        // reported.
        for (int type : { 2, 6 })
        {
            tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime, type);
            const auto onsets = detectOnsets (detector, train.samples);
            INFO ("detection function " << type);

            for (int frame : clickFrames (train))
                CHECK (std::find (onsets.begin(), onsets.end(), frame) != onsets.end());
        }
    }

    SECTION ("phase deviation runs on noise without blowing up")
    {
        const ClickTrain train;
        tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime,
                                      tarn::OnsetDetector::phaseDeviation);
        CHECK (! detectOnsets (detector, train.samples).empty());
        CHECK (std::isfinite (detector.getPostValue()));
    }

    SECTION ("an unknown detection function falls back to the default")
    {
        tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime, 42);
        CHECK (detector.getDetectionFunctionType() == tarn::OnsetDetector::rectifiedComplexDomain);
    }
}

TEST_CASE ("Onset detector peak picking", "[tarn]")
{
    SECTION ("the minimum gap silences the frames after an onset")
    {
        // Clicks 3 frames apart: with a gap of 5 frames only every other one counts.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> samples (80 * frameSize);

        for (auto& v : samples)
            v = 0.001f * dist (rng);

        std::vector<int> clickFramesWritten;

        for (int frame = 30; frame < 60; frame += 3)
        {
            clickFramesWritten.push_back (frame * frameSize);

            // Samples 100 to 399 of the frame are written, so each burst stays within one frame
            // and the expected onset is that frame's start.
            for (int i = 0; i < 300; ++i)
                samples[(std::size_t) (frame * frameSize + 100 + i)] += 0.5f * dist (rng) * std::exp (-i / 40.0f);
        }

        tarn::OnsetDetector withGap (sampleRate, frameSize, relaxTime, threshold, 0.16, 0.06);
        REQUIRE (withGap.getMinimumGap() == 5);
        const auto onsets = detectOnsets (withGap, samples);

        REQUIRE (! onsets.empty());
        CHECK (onsets.front() == clickFramesWritten.front());

        // An onset at frame 30 silences frames 31 to 35, so the click at 33 is passed over and the
        // one at 36 can be reported, six frames on.
        for (std::size_t i = 1; i < onsets.size(); ++i)
            CHECK (onsets[i] - onsets[i - 1] > 5 * frameSize);

        tarn::OnsetDetector withoutGap (sampleRate, frameSize, relaxTime, threshold, 0.16, 0.0);
        CHECK (detectOnsets (withoutGap, samples).size() > onsets.size());
    }

    SECTION ("a lasting rise is reported once")
    {
        // Silence, then steady loud noise: the post value stays above the
        // threshold for several frames, but only its crossing counts.
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> samples (80 * frameSize, 0.0f);

        for (std::size_t i = 40 * frameSize; i < samples.size(); ++i)
            samples[i] = 0.5f * dist (rng);

        // With a gap of zero, the gap cannot be what hides repeated reports.
        tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, 0.0);
        std::vector<int> onsets;
        int framesAboveThreshold = 0;

        for (int p = 0; p + frameSize <= (int) samples.size(); p += frameSize)
        {
            if (detector.process (samples.data() + p, frameSize))
                onsets.push_back (p);

            // The post value belongs to the frame just processed, so it is read after process().
            if (detector.getPostValue() > threshold)
                ++framesAboveThreshold;
        }

        // Guards the premise: had the value passed the threshold for a single frame, one onset
        // would prove nothing about lasting rises.
        CHECK (framesAboveThreshold > 1);
        CHECK (onsets == std::vector<int> { 40 * frameSize });
    }

    SECTION ("without relaxation the whitening normalises every loud bin to 1")
    {
        tarn::OnsetDetector detector (sampleRate, frameSize, 0.0, threshold, medianSpanTime, minimumGapTime);
        REQUIRE (detector.getRelaxCoefficient() == 0.0);

        std::vector<float> frame (frameSize);

        // Exactly 20 periods fit the frame, so the tone falls on spectrum bin 20. The detector's
        // bins leave out DC and start at spectrum bin 1, which makes it index 19.
        for (int i = 0; i < frameSize; ++i)
            frame[(std::size_t) i] = (float) std::sin (2.0 * 3.141592653589793 * 20.0 * i / frameSize);

        detector.loadFrame (frame.data(), frameSize);
        std::vector<double> raw;

        // whiten() changes the magnitudes in place, so the raw ones are copied first.
        for (int bin = 0; bin < frameSize / 2 - 1; ++bin)
            raw.push_back (detector.getBinMagnitude (bin));

        detector.whiten();

        for (int bin = 0; bin < frameSize / 2 - 1; ++bin)
        {
            INFO ("bin " << bin);
            // With no memory of earlier frames, each bin is divided by its own magnitude or by
            // 0.1, whichever is larger: 0.4 becomes 1 and 0.05 becomes 0.5.
            const double expected = raw[(std::size_t) bin] >= 0.1 ? 1.0 : raw[(std::size_t) bin] / 0.1;
            CHECK (detector.getBinMagnitude (bin) == Approx (expected).epsilon (1e-12));
        }

        CHECK (detector.getBinMagnitude (19) == 1.0);    // spectrum bin 20 carries the tone
    }

    SECTION ("log magnitudes stay finite")
    {
        const ClickTrain train;
        tarn::OnsetDetector detector (sampleRate, frameSize, relaxTime, threshold, medianSpanTime, minimumGapTime,
                                      tarn::OnsetDetector::rectifiedComplexDomain, tarn::OnsetDetector::adaptiveWhitening, true);
        // The onsets are ignored here. A logarithm of zero would be minus infinity, and the check
        // looks at the detection value left after the last frame.
        detectOnsets (detector, train.samples);
        CHECK (std::isfinite (detector.getDetectionValue()));
    }
}
