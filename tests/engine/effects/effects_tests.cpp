// Master effect units: each one shapes a test signal as intended, and none of them
// produces non-finite or runaway output, whatever its settings or a bad input sample.
#include <catch2/catch.hpp>

#include <juce_core/juce_core.h>

#include "engine/effects/EffectBitReducer.h"
#include "engine/effects/EffectChorus.h"
#include "engine/effects/EffectDelay.h"
#include "engine/effects/EffectEqualiser.h"
#include "engine/effects/EffectPhaser.h"
#include "engine/effects/EffectReverb.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // Rate that sine() and bandGainDb() assume for every frequency they are given. A test that
    // runs a unit at another rate passes that rate itself, so frequencies from these helpers must
    // then be rescaled.
    constexpr double sr = 44100.0;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    using Signal = std::vector<float>;

    // Samples lie from -amplitude up to just below +amplitude, since nextFloat() covers 0 to just
    // under 1. The same seed gives the same signal again, which the tests that compare two runs
    // depend on.
    Signal noise (int n, juce::int64 seed, float amplitude = 1.0f)
    {
        juce::Random random (seed);
        Signal s ((size_t) n);

        for (auto& v : s)
            v = amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return s;
    }

    // The phase is worked out from the sample index in double instead of being accumulated, so
    // long signals do not drift. It starts at zero, and a second call with the same arguments
    // gives an identical reference tone.
    Signal sine (int n, double frequency, float amplitude = 1.0f)
    {
        Signal s ((size_t) n);

        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sr);

        return s;
    }

    // The position must lie inside the signal, as the index is not checked.
    Signal impulse (int n, int at = 0, float value = 1.0f)
    {
        Signal s ((size_t) n, 0.0f);
        s[(size_t) at] = value;
        return s;
    }

    // Covers start up to but not including end. The divisor is at least 1, so an empty range gives
    // 0 instead of dividing zero by zero.
    double rmsOf (const Signal& s, int start, int end)
    {
        double sum = 0.0;

        for (int i = start; i < end; ++i)
            sum += (double) s[(size_t) i] * (double) s[(size_t) i];

        return std::sqrt (sum / juce::jmax (1, end - start));
    }

    // A negative end means the whole signal. A NaN sample fails the comparison inside jmax and
    // leaves the peak as it was, so tests that may meet one call isAllFinite() as well.
    float peakOf (const Signal& s, int start = 0, int end = -1)
    {
        if (end < 0)
            end = (int) s.size();

        float p = 0.0f;

        for (int i = start; i < end; ++i)
            p = juce::jmax (p, std::abs (s[(size_t) i]));

        return p;
    }

    float maxDifference (const Signal& a, const Signal& b)
    {
        // Signals of different lengths start at infinity, so they fail any comparison with a
        // tolerance. The loop still stays within the shorter one.
        float d = a.size() == b.size() ? 0.0f : std::numeric_limits<float>::infinity();

        for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
            d = juce::jmax (d, std::abs (a[i] - b[i]));

        return d;
    }

    // The comparison is strict, so with the default threshold even the smallest non-zero sample
    // counts. A signal with none gives -1, which no expected echo position can match.
    int firstNonZero (const Signal& s, float threshold = 0.0f)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (std::abs (s[i]) > threshold)
                return (int) i;

        return -1;
    }

    // Only a strictly larger sample replaces the best one, so the earliest of equal peaks wins. A
    // silent or empty range gives back start.
    int argMaxAbs (const Signal& s, int start, int end)
    {
        int best = start;

        for (int i = start; i < end; ++i)
            if (std::abs (s[(size_t) i]) > std::abs (s[(size_t) best]))
                best = i;

        return best;
    }

    /** Magnitude in dB of a normalised biquad at the given frequency. */
    double bandGainDb (const EqualiserDynamics::Band& b, double frequency)
    {
        // This is one sample of delay on the unit circle. At 0 Hz it is 1 and at 22050 Hz it is
        // -1, the two ends where the band tests read the shelf and peak limits.
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sr);
        const auto z2 = z1 * z1;
        // The leading 1.0 in the denominator stands for a0, so the band's coefficients must
        // already be divided by it.
        const auto h = (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
        return 20.0 * std::log10 (std::abs (h));
    }

    /** Runs a stereo unit over the two signals in blocks of the given size. */
    template <typename Fn>
    void runBlocks (Signal& left, Signal& right, int blockSize, Fn&& process)
    {
        for (int start = 0; start < (int) left.size(); start += blockSize)
        {
            // The last block is cut to what remains: 20000 samples in blocks of 256 end with one
            // of 32. The length comes from the left signal, so the right must be at least as long,
            // and the block size must be positive for the loop to advance.
            const int n = juce::jmin (blockSize, (int) left.size() - start);
            process (left.data() + start, right.data() + start, n);
        }
    }
}

//==============================================================================
TEST_CASE ("Phaser: silence stays silent", "[effects]")
{
    // The flag separates the two channels: the stage built with true runs its LFO at 0.7 times the
    // rate of the other, as the next test checks.
    PhaserStage left (false), right (true);
    left.updateCoefficients (0.4f, sr);
    right.updateCoefficients (0.4f, sr);

    Signal l (4096, 0.0f), r (4096, 0.0f);
    left.process (l.data(), (int) l.size());
    right.process (r.data(), (int) r.size());

    // The comparison is exact, so any residue that the stage's own arithmetic or feedback added to
    // silence would fail it.
    CHECK (peakOf (l) == 0.0f);
    CHECK (peakOf (r) == 0.0f);
}

TEST_CASE ("Phaser: LFO rate and sweep limits", "[effects]")
{
    // The two end values are 14 octaves apart: 220.5 / 16384 = 0.013458 Hz. The rate depends on
    // the setting alone and not on the host rate, and a setting of 3 is limited to 1.
    CHECK (PhaserStage::rateInHz (1.0f) == Approx (220.5f));
    CHECK (PhaserStage::rateInHz (0.0f) == Approx (0.013458f).epsilon (1e-3));
    CHECK (PhaserStage::rateInHz (0.4f) == Approx (0.6531f).epsilon (1e-3));
    CHECK (PhaserStage::rateInHz (3.0f) == PhaserStage::rateInHz (1.0f));

    struct Row { double rate; double lowest; double highest; };
    // The corners are fixed in Hz and stored relative to the host rate. 2 x 880 / 44100 = 0.0399
    // and 2 x 4400 / 44100 = 0.1995, while at 96000 Hz the same 880 and 4400 Hz give 0.0183 and
    // 0.0917.
    const Row rows[] { { 44100.0, 0.0399, 0.1995 }, { 96000.0, 0.0183, 0.0917 } };

    for (const auto& row : rows)
    {
        PhaserStage left (false), right (true);
        left.updateCoefficients (1.0f, row.rate);
        right.updateCoefficients (1.0f, row.rate);

        CHECK (left.getLowestCorner() == Approx (row.lowest).margin (1e-4));
        CHECK (left.getHighestCorner() == Approx (row.highest).margin (1e-4));

        // Cycles per second of each channel's LFO.
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        // The increment is in radians per sample, so multiplying by the rate and dividing by a
        // full turn gives Hz. The right channel expects 0.7 x 220.5 = 154.35.
        CHECK (left.getLfoIncrement() * row.rate / twoPi == Approx (220.5));
        CHECK (right.getLfoIncrement() * row.rate / twoPi == Approx (154.35));
    }
}

TEST_CASE ("Phaser: both channels in blocks sound as a sine per sample would, within -100 dB", "[effects]")
{
    // The plain form of the stage: a sine of the LFO phase every sample.
    struct PlainPhaser
    {
        // One state for each of eight all-pass sections in series. lastOutput carries the end of
        // the chain into the next sample's input, so the whole struct has to live as long as the
        // signal being processed.
        double states[8] {}, phase = 0.0, lastOutput = 0.0;

        void process (const PhaserStage& c, double feedback, float* samples, int n)
        {
            const double twoPi = 2.0 * juce::MathConstants<double>::pi;
            // Adding and subtracting 0.1 rounds anything far below the precision of 0.1 to exactly
            // zero, so decaying states do not linger as denormals. In double that means values
            // below about 7e-18.
            auto flush = [] (double v) { return (v + (double) 0.1f) - (double) 0.1f; };

            for (int i = 0; i < n; ++i)
            {
                // The input is halved because the dry and the shifted signal are added at the end.
                // The same rounding trick is done in float here, so it already drops values below
                // about 4e-9. Computing it in double would change the reference.
                const float x = (samples[i] * 0.5f + 0.1f) - 0.1f;
                // The sine is read before the phase moves on, so the first sample has l = 0 and
                // sits in the middle of the sweep. Advancing first would put the reference one
                // sample ahead of the stage.
                const double l = std::sin (phase);
                phase += c.getLfoIncrement();

                if (phase >= twoPi)
                    phase -= twoPi;

                // Maps the sine from -1..1 onto the range between the corners. At 44.1 kHz the
                // first sample gets (0.0399 + 0.1995) / 2 = 0.1197, and the next line turns that
                // into a = 0.8803 / 1.1197 = 0.786.
                const double f = c.getLowestCorner() + (c.getHighestCorner() - c.getLowestCorner()) * (l + 1.0) * 0.5;
                const double a = (1.0 - f) / (1.0 + f);
                double u = flush (feedback * lastOutput + (double) x), y = 0.0;

                for (auto& s : states)
                {
                    // One first-order all-pass step. The output must be taken from the old state
                    // before the state is updated, and it then becomes the input of the next
                    // section. The level stays the same at every frequency and only the phase
                    // turns.
                    y = s - a * u;
                    s = flush (u + a * y);
                    u = y;
                }

                // The feedback takes the chain's output before the dry signal is mixed in.
                lastOutput = y;
                // Adding the dry signal makes the notches: where the chain has turned the phase by
                // half a cycle the two cancel, and where they agree they add up.
                samples[i] = (float) flush (y + (double) x) + x;
            }
        }
    };

    for (float rate : { 0.0f, 0.4f, 0.9f, 1.0f })
    {
        for (double rateHz : { 44100.0, 96000.0 })
        {
            PhaserStage left (false), right (true);
            PlainPhaser plainLeft, plainRight;
            left.updateCoefficients (rate, rateHz);
            right.updateCoefficients (rate, rateHz);

            const auto input = noise (3 * 44100, 7, 0.8f);
            Signal l = input, r = input, pl = input, pr = input;
            // The right channel gets the same noise backwards, so states or coefficients mixed up
            // between the channels would show. Its reference has to be copied after the reversal.
            std::reverse (r.begin(), r.end());
            pr = r;

            // The block sizes run 1, 8, 57, 400, 1301, 108 and so on, to show that results do not
            // depend on how the signal is cut. start moves on by the size just used before the
            // next one is computed, and that order keeps the blocks free of gaps.
            for (int start = 0, n = 1; start < (int) l.size(); start += n, n = n * 7 % 1500 + 1)
            {
                n = std::min (n, (int) l.size() - start);
                PhaserStage::processPair (left, right, l.data() + start, r.data() + start, n);
            }

            // The reference borrows only the corners and the LFO increment from the stage and
            // keeps its own phase and states. The feedback is 0.7 on the left and 0.6 on the
            // right.
            plainLeft.process (left, 0.7, pl.data(), (int) pl.size());
            plainRight.process (right, 0.6, pr.data(), (int) pr.size());

            auto relativeDb = [] (const Signal& reference, const Signal& other)
            {
                double signal = 0.0, difference = 0.0;

                for (size_t i = 0; i < reference.size(); ++i)
                {
                    signal += (double) reference[i] * reference[i];
                    difference += ((double) other[i] - reference[i]) * ((double) other[i] - reference[i]);
                }

                // The small constant keeps the logarithm finite for identical signals, which then
                // read -300 dB. The limit of -100 dB allows a difference of one part in 100000 in
                // amplitude.
                return 10.0 * std::log10 (difference / signal + 1.0e-30);
            };

            INFO ("rate " << rate << " at " << rateHz << " Hz");
            CHECK (relativeDb (pl, l) < -100.0);
            CHECK (relativeDb (pr, r) < -100.0);
        }
    }
}

TEST_CASE ("Phaser: notches lie between the sweep limits and move with the LFO", "[effects]")
{
    SECTION ("a nearly frozen sweep cuts the middle band, not the lows")
    {
        auto gainAt = [] (double frequency)
        {
            PhaserStage stage;
            stage.updateCoefficients (0.0f, sr);    // 0.0135 Hz: still for the measurement
            // Lasts 0.2 s, and only the second half is measured, so the start-up of the all-pass
            // chain and its feedback does not count.
            auto s = sine (8820, frequency);
            stage.process (s.data(), (int) s.size());
            return rmsOf (s, 4410, 8820) / rmsOf (sine (8820, frequency), 4410, 8820);
        };

        // Peaks and dips alternate through the swept band.
        double lowest = 1e9, highest = 0.0;

        // Steps of 3 percent give 55 frequencies between the two sweep corners, close enough
        // together to meet both peaks and dips.
        for (double f = 880.0; f <= 4400.0; f *= 1.03)
        {
            lowest = juce::jmin (lowest, gainAt (f));
            highest = juce::jmax (highest, gainAt (f));
        }

        CHECK (highest > 2.0 * lowest);
    }

    SECTION ("a steady tone rises and falls as the notches sweep past")
    {
        PhaserStage stage;
        stage.updateCoefficients (0.52f, sr);   // about 2 Hz
        auto s = sine (44100, 2000.0);
        stage.process (s.data(), (int) s.size());

        double high = 0.0, low = 1e9;

        // Each window is 10 ms and holds exactly 20 cycles of the 2 kHz tone, so the level does
        // not wobble with the window's position. The 100 windows cover one second, about two LFO
        // cycles.
        for (int start = 0; start < 44100; start += 441)
        {
            const double level = rmsOf (s, start, start + 441);
            high = juce::jmax (high, level);
            low = juce::jmin (low, level);
        }

        CHECK (high > 2.0 * low);
    }
}

//==============================================================================
TEST_CASE ("Chorus: ring sizes follow the host rate", "[effects]")
{
    ChorusUnit chorus;
    // The same unit is prepared twice, so a second prepare must resize the rings and not keep the
    // first length. A delay of 100 ms is 9600 samples at 96 kHz and would no longer fit into 8192.
    chorus.prepare (44100.0);
    CHECK (chorus.getRingLength() == 8192);
    chorus.prepare (96000.0);
    CHECK (chorus.getRingLength() == 16384);
}

TEST_CASE ("Chorus: delay time and feedback", "[effects]")
{
    auto chorus = std::make_unique<ChorusUnit>();
    chorus->prepare (sr);

    struct Row { float feedbackSetting; float expectedFeedback; };
    // The setting maps to 2 x setting - 1, so 0.5 is no feedback and 0.75 gives 0.5. Both ends are
    // held at 0.999 in magnitude, which keeps the loop gain below 1 so that repeats die away.
    const Row rows[] { { 0.5f, 0.0f }, { 1.0f, 0.999f }, { 0.0f, -0.999f }, { 0.75f, 0.5f } };

    for (const auto& row : rows)
    {
        // All rows share one unit, so the rings must be emptied first or repeats from the previous
        // row would appear in this one.
        chorus->reset();
        auto l = impulse (2048), r = impulse (2048);

        // Depth 0: a fixed delay of 100 x 0.18^2 = 3.24 ms plus 2 samples.
        chorus->process (l.data(), r.data(), (int) l.size(), 0.18f, 0.05f, 0.0f, row.feedbackSetting, 0.0f, 1.0f);
        // Read after processing, because the setting reaches the unit only as an argument of
        // process().
        CHECK (chorus->getFeedback() == Approx (row.expectedFeedback));

        const int first = argMaxAbs (l, 0, 200);
        // 3.24 ms is 142.884 samples, and with the 2 extra samples the delay is 144.884, so the
        // strongest sample falls on 145. The delay is not a whole number, hence the margin on the
        // amplitude.
        CHECK (first == 145);
        CHECK (l[(size_t) first] == Approx (1.0f).margin (0.05f));
        // The range includes sample 0, where the impulse went in, so this also shows that no dry
        // signal reaches the output.
        CHECK (peakOf (l, 0, 140) == 0.0f);

        // The second pass through the ring is scaled by the feedback.
        if (row.expectedFeedback == 0.0f)
        {
            CHECK (peakOf (l, 200, 2048) == 0.0f);
        }
        else
        {
            const int second = argMaxAbs (l, 200, 400);
            // Two passes take 2 x 144.884 = 289.77 samples, rounded to 290. The peak is found by
            // magnitude because negative feedback turns this echo upside down.
            CHECK (second == 290);
            CHECK (l[(size_t) second] == Approx (row.expectedFeedback * l[(size_t) first]).margin (0.05f));
        }

        // With no depth and no stereo phase offset both channels must match to the bit.
        CHECK (maxDifference (r, l) == 0.0f);
    }
}

TEST_CASE ("Chorus: the LFO sweeps the delay over its full range", "[effects]")
{
    auto chorus = std::make_unique<ChorusUnit>();
    chorus->prepare (sr);

    // Impulses every 1000 samples through one 10 s LFO cycle (rate 0 = 0.1 Hz), full
    // depth, no feedback; opposite stereo phase for the right channel.
    const int spacing = 1000, total = 441000;
    // The longest delay is 144.884 + 512 = 656.9 samples, less than the spacing of 1000. Each echo
    // therefore arrives before the next impulse and can be assigned to its own.
    Signal l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);

    for (int i = 0; i < total; i += spacing)
        l[(size_t) i] = r[(size_t) i] = 1.0f;

    runBlocks (l, r, 512, [&] (float* a, float* b, int n)
    {
        // Feedback setting 0.5 means zero feedback, so every impulse gives a single echo. The LFO
        // phase has to carry on from one 512-sample block to the next for the sweep to cover its
        // full range.
        chorus->process (a, b, n, 0.18f, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f);
    });

    const double base = 144.884;    // 3.24 ms + 2 samples
    int shortest = total, longest = 0;

    for (int i = 0; i + spacing <= total; i += spacing)
    {
        const int dl = argMaxAbs (l, i, i + spacing) - i;
        const int dr = argMaxAbs (r, i, i + spacing) - i;
        shortest = juce::jmin (shortest, dl);
        longest = juce::jmax (longest, dl);

        // Opposite phases: the two delays always add up to the same total.
        CHECK (std::abs (dl + dr - (2.0 * base + 512.0)) < 4.0);
    }

    CHECK (shortest == Approx (base).margin (3.0));
    CHECK (longest == Approx (base + 512.0).margin (3.0));
}

//==============================================================================
TEST_CASE ("Delay: line lengths", "[effects]")
{
    // With sync 0 the time is read in seconds, with sync 1 in beats. Half a beat at 120 bpm is 0.5
    // x 60 / 120 x 44100 = 11025 samples. Whatever comes out is kept between 16 and the line
    // length of 65536, and a NaN time lands on 16.
    struct Row { float time; int sync; double rate; double tempo; int expected; };
    const Row rows[]
    {
        { 1.0f,  0, 44100.0, 120.0, 44100 },   // one second
        { 1.0f,  0, 96000.0, 120.0, 65536 },   // longer than the line
        { 0.5f,  1, 44100.0, 120.0, 11025 },   // half a beat
        { 1.0f,  1, 44100.0, 120.0, 22050 },   // one beat
        { 0.0f,  0, 44100.0, 120.0, 16 },      // the minimum
        { 0.0f,  1, 44100.0, 120.0, 16 },
        { 2.0f,  0, 44100.0, 120.0, 44100 },   // out-of-range setting clamped to 1
        { -1.0f, 0, 44100.0, 120.0, 16 },
        { notANumber,   0, 44100.0, 120.0, 16 },
        { 1.0f,  1, 44100.0, 1.0,   65536 },   // very slow tempo stays inside the line
    };

    for (const auto& row : rows)
        CHECK (DelayUnit::lengthInSamples (row.time, row.sync, row.rate, row.tempo) == row.expected);
}

TEST_CASE ("Delay: synced echoes, ping-pong and the feedback filter", "[effects]")
{
    auto delay = std::make_unique<DelayUnit>();

    DelayUnit::Settings settings;
    // Half a beat at 120 bpm, 11025 samples, is the echo spacing the sections below count in.
    // Sections that need another time change a copy.
    settings.timeLeft = settings.timeRight = 0.5f;
    settings.syncLeft = settings.syncRight = 1;
    settings.feedbackLeft = settings.feedbackRight = 0.5f;
    // At exactly 1 the filter is bypassed, which lets the echo levels be checked as plain products
    // of the feedback.
    settings.filterFrequency = 1.0f;

    auto echoes = [&] (const DelayUnit::Settings& s, float tempo, Signal& l, Signal& r)
    {
        // Some sections call this several times on one unit, so the lines must be empty each time
        // or old echoes would be taken for new ones.
        delay->clear();
        // 11025 is not a multiple of the block size of 1000, so the echoes fall inside blocks and
        // not on their edges.
        runBlocks (l, r, 1000, [&] (float* a, float* b, int n) { delay->process (a, b, n, s, (float) sr, tempo); });
    };

    SECTION ("echoes a half beat apart at 120 bpm, each scaled by 0.97 x feedback")
    {
        auto l = impulse (40000), r = impulse (40000);
        echoes (settings, 120.0f, l, r);

        CHECK (firstNonZero (l) == 11025);
        // The first echo leaves the line at full level because the feedback gain is applied only
        // on the way back in. The next ones are scaled by 0.97 x 0.5 = 0.485 per pass, so the
        // third is about 0.235.
        CHECK (l[11025] == Approx (1.0f));
        CHECK (l[22050] == Approx (0.485f));
        CHECK (l[33075] == Approx (0.485f * 0.485f));
        CHECK (peakOf (l, 0, 11025) == 0.0f);
        CHECK (maxDifference (r, l) == 0.0f);
    }

    SECTION ("a tempo the host cannot give counts as 120 bpm")
    {
        // Each of these must give the same 11025 samples as 120 bpm. The signal is only long
        // enough for the first echo.
        for (float tempo : { 0.0f, -10.0f, notANumber, std::numeric_limits<float>::infinity() })
        {
            auto l = impulse (12000), r = impulse (12000);
            echoes (settings, tempo, l, r);
            CHECK (firstNonZero (l) == 11025);
        }
    }

    SECTION ("cross feedback makes the echoes alternate between the channels")
    {
        auto s = settings;
        // Each line now feeds the other one. The impulse leaves the left line at 11025, the right
        // line at 16538 with 0.97, and the left again at 27563 with 0.97 x 0.97 = 0.9409. The
        // unequal times make it visible which line an echo went through.
        s.cross = 1;
        s.feedbackLeft = s.feedbackRight = 1.0f;
        s.timeRight = 0.25f;    // 5512.5 -> 5513 samples

        auto l = impulse (40000), r = Signal (40000, 0.0f);
        echoes (s, 120.0f, l, r);

        CHECK (l[11025] == Approx (1.0f));
        CHECK (firstNonZero (r) == 11025 + 5513);
        CHECK (r[11025 + 5513] == Approx (0.97f));
        CHECK (l[2 * 11025 + 5513] == Approx (0.97f * 0.97f));
        CHECK (peakOf (l, 11026, 2 * 11025 + 5513) == 0.0f);
    }

    SECTION ("the filter acts on the echoes except at frequency exactly 1")
    {
        struct Row { float frequency; bool filtered; };
        // A frequency of 3 is limited to 1 and so bypasses the filter too, while 0.999 is already
        // enough to switch it in.
        const Row rows[] { { 1.0f, false }, { 3.0f, false }, { 0.999f, true }, { 0.2f, true } };

        for (const auto& row : rows)
        {
            auto s = settings;
            s.filterFrequency = row.frequency;
            auto l = impulse (30000), r = impulse (30000);
            echoes (s, 120.0f, l, r);

            // The first echo leaves the line before passing the filter.
            CHECK (l[11025] == Approx (1.0f));

            // The filter can spread the echo over nearby samples, so a window around 22050 is
            // searched. An unfiltered echo would read 0.485 there, above the limit.
            if (row.filtered)
                CHECK (peakOf (l, 22040, 22060) < 0.47f);
            else
                CHECK (l[22050] == Approx (0.485f));
        }
    }

    SECTION ("full resonance in the loop still lets the echoes die away")
    {
        auto s = settings;
        // 44100 / 16 gives about 2756 passes per second, so a loop gain even slightly above 1 at
        // the resonance would grow quickly instead of fading.
        s.timeLeft = s.timeRight = 0.0f;    // 16 samples: thousands of passes per second
        s.syncLeft = s.syncRight = 0;
        s.feedbackLeft = s.feedbackRight = 1.0f;
        s.filterFrequency = 0.5f;
        s.filterResonance = 1.0f;

        // One second of noise is followed by two seconds of silence, and only the last second is
        // checked.
        auto l = noise (44100, 40), r = noise (44100, 41);
        l.resize (132300, 0.0f);
        r.resize (132300, 0.0f);
        echoes (s, 120.0f, l, r);
        CHECK (peakOf (l, 88200, 132300) < 1e-6f);
        CHECK (peakOf (r, 88200, 132300) < 1e-6f);
    }

    SECTION ("echo timing holds across many wraps of the write position")
    {
        auto s = settings;
        s.feedbackLeft = s.feedbackRight = 0.0f;
        s.syncLeft = s.syncRight = 0;
        s.timeLeft = s.timeRight = 0.01f;    // 441 samples

        // Without feedback the output is the input 441 samples late, exactly.
        const int total = 65536 * 5 + 1234;
        // The total passes the line length of 65536 five times, with a remainder so that it does
        // not end on a wrap.
        auto l = noise (total, 50), r = Signal ((size_t) total, 0.0f);
        Signal expected ((size_t) total, 0.0f);
        // The first 441 samples stay zero, as nothing has left the line by then. The tolerance of
        // 2e-7 leaves room for float rounding only, so a single misplaced sample of noise would
        // fail.
        std::copy (l.begin(), l.end() - 441, expected.begin() + 441);

        echoes (s, 120.0f, l, r);
        CHECK (maxDifference (l, expected) < 2e-7f);
    }
}

//==============================================================================
namespace
{
    /** A reverb fed with silence once, so its smoothed settings have reached their targets. */
    std::unique_ptr<ReverbUnit> settledReverb (std::initializer_list<std::pair<int, float>> parameters)
    {
        auto reverb = std::make_unique<ReverbUnit>();

        for (auto& p : parameters)
            reverb->setParameter (p.first, p.second);

        // Set after the caller's list, so every reverb made here is fully wet and no dry signal
        // hides what the tank does.
        reverb->setParameter (ReverbUnit::mix, 1.0f);
        Signal l (64, 0.0f), r (64, 0.0f);
        // The buffers serve as input and output at once, the way runReverb() uses them. Silence
        // adds nothing to the tank, so it is still empty when the real signal arrives.
        reverb->process (l.data(), r.data(), l.data(), r.data(), 64);
        return reverb;
    }

    void runReverb (ReverbUnit& reverb, Signal& l, Signal& r, int blockSize = 256)
    {
        runBlocks (l, r, blockSize, [&] (float* a, float* b, int n) { reverb.process (a, b, a, b, n); });
    }
}

TEST_CASE ("Reverb: pre-delay holds back the tank", "[effects]")
{
    struct Row { float preDelay; int earliest; int latest; };
    // Full pre-delay is 0.2 s, which is 8820 samples. The upper limits leave about 3000 samples
    // for the delays inside the tank.
    const Row rows[] { { 1.0f, 8820, 12000 }, { 0.0f, 0, 3000 } };

    for (const auto& row : rows)
    {
        auto reverb = settledReverb ({ { ReverbUnit::preDelay, row.preDelay },
                                       { ReverbUnit::earlyReflections, 1.0f } });
        auto l = impulse (20000), r = impulse (20000);
        runReverb (*reverb, l, r);

        // A completely silent output gives -1 and fails the lower limit in both rows.
        const int first = firstNonZero (l);
        CHECK (first >= row.earliest);
        CHECK (first < row.latest);
    }
}

TEST_CASE ("Reverb: the tail follows the decay setting", "[effects]")
{
    // Every call builds a new reverb and feeds it 0.1 s of the same noise, so two results differ
    // only through the decay setting and the window measured.
    auto tailAt = [] (float decay, int from, int to)
    {
        auto reverb = settledReverb ({ { ReverbUnit::decay, decay } });
        auto l = noise (4410, 7), r = noise (4410, 8);
        l.resize (200000, 0.0f);
        r.resize (200000, 0.0f);
        runReverb (*reverb, l, r);
        return rmsOf (l, from, to);
    };

    // Half a second into silence the first pass through the tank is over.
    const double longEarly = tailAt (1.0f, 44100, 66150);
    const double longLate = tailAt (1.0f, 150000, 170000);
    const double shortEarly = tailAt (0.0f, 44100, 66150);

    // The first two limits show that there is a tail at all, even more than three seconds after
    // the noise ended. The other two then compare levels.
    CHECK (longEarly > 1e-3);
    CHECK (longLate > 1e-5);
    CHECK (longLate < 0.5 * longEarly);      // it decays
    CHECK (shortEarly < 0.01 * longEarly);   // decay 0 rings far shorter
}

TEST_CASE ("Reverb: a new size cuts the tail, the same size does not", "[effects]")
{
    auto run = [] (float newSize)
    {
        auto reverb = settledReverb ({ { ReverbUnit::decay, 1.0f }, { ReverbUnit::earlyReflections, 1.0f } });
        // Half a second of noise fills the tank, so there is a tail that the size change can cut.
        auto l = noise (22050, 3), r = noise (22050, 4);
        runReverb (*reverb, l, r);

        // The list above does not set a size, so the run with 1.0 counts as no change only while a
        // new unit starts at size 1.
        reverb->setParameter (ReverbUnit::size, newSize);
        // The input is silent here, so whatever is heard comes from the tank.
        Signal tl (1000, 0.0f), tr (1000, 0.0f);
        runReverb (*reverb, tl, tr);
        return tl;
    };

    // Every tank tap lies more than 1000 samples behind its line's input, so a
    // cleared tank stays silent that long; an untouched one keeps ringing.
    CHECK (rmsOf (run (1.0f), 0, 1000) > 1e-2);
    CHECK (peakOf (run (0.99f)) == 0.0f);
}

TEST_CASE ("Reverb: density back at 1 after automation leaves no endless ring", "[effects]")
{
    auto reverb = settledReverb ({});

    // The same reverb is used for each step, so the density changes while the tank still rings
    // from the step before.
    auto feed = [&] (float density, juce::int64 seed)
    {
        reverb->setParameter (ReverbUnit::density, density);
        auto l = noise (22050, seed), r = noise (22050, seed + 1);
        runReverb (*reverb, l, r);
    };

    feed (1.0f, 10);
    feed (0.5f, 20);
    feed (1.0f, 30);

    // Ten seconds of silence: the tail must have died away well below -100 dB.
    Signal l (441000, 0.0f), r (441000, 0.0f);
    runReverb (*reverb, l, r);
    CHECK (peakOf (l, 430000, 441000) < 1e-5f);
    CHECK (peakOf (r, 430000, 441000) < 1e-5f);
}

TEST_CASE ("Reverb: an empty block changes nothing", "[effects]")
{
    auto a = settledReverb ({});
    auto b = settledReverb ({});
    // One float is enough for all four pointers because a block of zero samples reads and writes
    // nothing.
    float dummy = 0.0f;
    a->process (&dummy, &dummy, &dummy, &dummy, 0);

    auto la = noise (3000, 1), ra = noise (3000, 2);
    auto lb = la, rb = ra;
    runReverb (*a, la, ra);
    runReverb (*b, lb, rb);
    // Exact equality also covers hidden state: had the empty block moved a smoothed setting or a
    // line position, the noise would come out differently.
    CHECK (maxDifference (la, lb) == 0.0f);
    CHECK (maxDifference (ra, rb) == 0.0f);
}

//==============================================================================
TEST_CASE ("Equaliser: band designs", "[effects]")
{
    using ED = EqualiserDynamics;

    // frequency and gainDb describe the band, at is where its response is measured. The rows at 0
    // and 22050 Hz check that a peak leaves both ends alone and that a shelf lifts only its own
    // side.
    struct Row { int kind; double frequency; double gainDb; double at; double expectedDb; };
    const Row rows[]
    {
        { ED::peaking,   100.0,   6.0, 100.0,   6.0 },
        { ED::peaking,   100.0,   6.0, 0.0,     0.0 },
        { ED::peaking,   100.0,   6.0, 22050.0, 0.0 },
        { ED::lowShelf,  1000.0,  3.0, 0.0,     3.0 },
        { ED::lowShelf,  1000.0,  3.0, 22050.0, 0.0 },
        { ED::highShelf, 10000.0, 4.0, 0.0,     0.0 },
        { ED::highShelf, 10000.0, 4.0, 22050.0, 4.0 },
        { 5,             1000.0,  6.0, 1000.0,  0.0 },   // unknown kinds pass the signal
        { 0,             1000.0,  6.0, 0.0,     0.0 },
    };

    for (const auto& row : rows)
    {
        ED::Band band;
        ED::designBand (band, row.kind, row.frequency, sr, 1.0, row.gainDb);
        CHECK (bandGainDb (band, row.at) == Approx (row.expectedDb).margin (0.01));
    }

    SECTION ("a shelf past Nyquist stays stable")
    {
        // The shelf sits at 10 kHz, above the highest frequency of both rates, 4 and 8 kHz, so the
        // design has to hold without a valid corner.
        for (double rate : { 8000.0, 16000.0 })
        {
            ED::Band band;
            ED::designBand (band, ED::highShelf, 10000.0, rate, 1.0, 4.0);
            // Together these two conditions are what puts both poles of a second-order filter
            // inside the unit circle.
            CHECK (std::abs (band.a2) < 1.0);
            CHECK (std::abs (band.a1) < 1.0 + band.a2);
        }
    }
}

TEST_CASE ("Equaliser: levels and ceiling", "[effects]")
{
    SECTION ("quiet constant input: low-shelf gain at DC and make-up")
    {
        EqualiserDynamics eq;
        eq.prepare (sr);
        Signal s (88200, 0.01f);
        eq.process (s.data(), (int) s.size());
        // 0.01 x 1.4125 x 1.9953 = 0.0282: 3 dB from the low shelf and 6 dB of make-up. The other
        // two bands have no effect on a constant, and the level is too low for compression.
        CHECK (s.back() == Approx (0.01 * std::pow (10.0, 3.0 / 20.0) * std::pow (10.0, 0.3)).epsilon (1e-3));
    }

    SECTION ("full-scale constant input settles at threshold times make-up")
    {
        EqualiserDynamics eq;
        eq.prepare (sr);
        Signal s (88200, 1.0f);
        eq.process (s.data(), (int) s.size());
        // The threshold is 10^-0.6 = 0.251 and the make-up 1.995, which gives 0.501. Only the last
        // of two seconds' worth of samples is read, once the gain has settled.
        CHECK (s.back() == Approx (std::pow (10.0, -0.6) * std::pow (10.0, 0.3)).epsilon (1e-3));
    }

    SECTION ("the bands shape quiet tones")
    {
        EqualiserDynamics eq;
        eq.prepare (sr);

        // Expected: the three bands in series, then the make-up.
        struct Row { double frequency; };
        for (const Row row : { Row { 100.0 }, Row { 1000.0 }, Row { 15000.0 } })
        {
            EqualiserDynamics fresh;
            fresh.prepare (sr);
            // The sum starts with the make-up, 20 x 0.3 = 6 dB. Gains of filters in series add up
            // in dB, so the three bands are simply added to it.
            double expectedDb = 20.0 * 0.3;

            for (int b = 0; b < 3; ++b)
                expectedDb += bandGainDb (fresh.getBand (b), row.frequency);

            // At an amplitude of 0.001 the signal stays far below the threshold, so only the bands
            // and the make-up are measured.
            auto s = sine (88200, row.frequency, 0.001f);
            fresh.process (s.data(), (int) s.size());
            // The reference is the same tone over the same window, so the amplitude and the window
            // cancel out of the ratio.
            const double measuredDb = 20.0 * std::log10 (rmsOf (s, 44100, 88200) / rmsOf (sine (88200, row.frequency, 0.001f), 44100, 88200));
            CHECK (measuredDb == Approx (expectedDb).margin (0.1));
        }
    }

    SECTION ("no output sample exceeds 1.0, however hot the input")
    {
        for (float gain : { 4.0f, 100.0f, 1.0e6f })
        {
            EqualiserDynamics eq;
            eq.prepare (sr);
            auto s = sine (44100, 1000.0, gain);
            auto n = noise (44100, 5, gain);
            // The noise follows the sine through the same unit, so it meets whatever gain the sine
            // has left behind.
            s.insert (s.end(), n.begin(), n.end());
            eq.process (s.data(), (int) s.size());
            CHECK (peakOf (s) <= 1.0f);
        }
    }

    SECTION ("a full-scale 1 kHz tone peaks near 0.5 once levelled")
    {
        EqualiserDynamics eq;
        eq.prepare (sr);
        auto s = sine (88200, 1000.0);
        eq.process (s.data(), (int) s.size());
        // Uses the second half only, after the gain has settled. The expected value follows from
        // threshold times make-up, 0.501, with a wide margin because a tone's level moves within
        // each cycle.
        CHECK (peakOf (s, 44100, 88200) == Approx (0.5f).margin (0.15f));
    }
}

TEST_CASE ("Stereo rotation", "[effects]")
{
    // The rows follow l' = l cos + r sin and r' = r cos - l sin. At 45 degrees a left-only signal
    // becomes 0.707 and -0.707.
    struct Row { double degrees; float l, r; float expectedL, expectedR; };
    const float h = std::sqrt (0.5f);
    const Row rows[]
    {
        { 90.0,      1.0f,  0.0f,  0.0f,  -1.0f },
        { 90.0,      0.0f,  1.0f,  1.0f,   0.0f },
        { -90.0,     1.0f,  0.0f,  0.0f,   1.0f },
        { 45.0,      1.0f,  0.0f,  h,     -h },
        { 0.0,       0.3f, -0.2f,  0.3f,  -0.2f },
        { 200.0,     1.0f,  0.0f,  0.0f,  -1.0f },   // clamped to 90
        { -1000.0,   1.0f,  0.0f,  0.0f,   1.0f },   // clamped to -90
        { (double) notANumber, 0.3f, -0.2f, 0.3f, -0.2f },  // not a number: no rotation
        // Exactly -1 radian as the very first setting must still rotate.
        { -180.0 / juce::MathConstants<double>::pi, 1.0f, 0.0f, (float) std::cos (1.0), (float) std::sin (1.0) },
    };

    for (const auto& row : rows)
    {
        // Each row needs a new unit, because the last one checks the first angle a rotation is
        // ever given.
        StereoRotation rotation;
        rotation.setAngle (row.degrees);
        float l = row.l, r = row.r;
        rotation.process (&l, &r, 1);
        CHECK (l == Approx (row.expectedL).margin (1e-6));
        CHECK (r == Approx (row.expectedR).margin (1e-6));
    }
}

//==============================================================================
TEST_CASE ("Bit reducer: grid and rounding", "[effects]")
{
    // The grid step is 2^-bits. With 8 bits, 0.1 x 256 = 25.6 rounds to 26, so the output is 26 /
    // 256 = 0.1016. With 1 bit, 0.2 x 2 = 0.4 rounds to 0.
    struct Row { int bits; float in; float expected; };
    const Row rows[]
    {
        { 16,  0.3f,  0.30000305f },   // 19661 / 65536
        { 1,   0.3f,  0.5f },
        { 1,   0.2f,  0.0f },
        { 1,  -0.3f, -0.5f },
        { 1,   0.25f, 0.5f },          // halves round away from zero
        { 1,  -0.25f, -0.5f },
        { 1,   1.0f,  1.0f },
        { 8,   0.5f,  0.5f },
        { 8,   0.1f,  26.0f / 256.0f },
        { 0,   0.3f,  0.5f },          // below the range: 1 bit
        { 40,  0.3f,  0.30000305f },   // above the range: 16 bits
        { 4,   0.0f,  0.0f },
    };

    for (const auto& row : rows)
    {
        BitReducer reducer;
        // The right channel gets the negated input, so every row also checks that rounding is
        // symmetric around zero.
        float l = row.in, r = -row.in;
        reducer.process (&l, &r, 1, row.bits);
        CHECK (l == Approx (row.expected).margin (1e-7));
        CHECK (r == Approx (-row.expected).margin (1e-7));
    }

    SECTION ("amount to bits")
    {
        // The count is amount x 16 held between 1 and 16, so 0.75 gives 12. NaN ends at the lower
        // limit.
        struct AmountRow { float amount; int bits; };
        for (auto row : { AmountRow { 0.0f, 1 }, AmountRow { 1.0f, 16 }, AmountRow { 0.75f, 12 },
                          AmountRow { 0.5f, 8 }, AmountRow { 2.0f, 16 }, AmountRow { -1.0f, 1 }, AmountRow { notANumber, 1 } })
            CHECK (BitReducer::bitsForAmount (row.amount) == row.bits);
    }

    SECTION ("one bit leaves only multiples of 0.5; huge input stays defined")
    {
        BitReducer reducer;
        // Samples near 1e30 are far beyond any integer type, so rounding them by way of an integer
        // would be undefined. The right channel only has to stay finite.
        auto l = noise (1000, 11, 1.0f), r = noise (1000, 12, 1.0e30f);
        reducer.process (l.data(), r.data(), 1000, 1);

        for (float v : l)
            CHECK (std::fmod (v, 0.5f) == 0.0f);

        for (float v : r)
            CHECK (std::isfinite (v));
    }
}

TEST_CASE ("Saturation: curve, filters and silence", "[effects]")
{
    SECTION ("coefficients at 44.1 kHz")
    {
        struct Row { float drive; float inputGain; float compensation; };
        // The drive covers 60 dB of input gain, from -20 to +40 dB. At 0.25 that is -5 dB, or
        // 0.5623. The compensation falls as the drive rises.
        const Row rows[] { { 0.0f, 0.1f, 19.4481f }, { 1.0f, 100.0f, 1.078f }, { 0.25f, 0.5623f, 6.8920f } };

        for (const auto& row : rows)
        {
            SoftSaturation saturation;
            float l = 0.0f, r = 0.0f;
            // One silent sample is enough, but it is needed: the drive and the rate reach the unit
            // only through process(), so the getters mean something only afterwards.
            saturation.process (&l, &r, 1, row.drive, (float) sr);
            CHECK (saturation.getInputGain() == Approx (row.inputGain).epsilon (1e-3));
            CHECK (saturation.getCompensation() == Approx (row.compensation).epsilon (1e-3));
            CHECK (saturation.getTap1() == 6);
            CHECK (saturation.getTap2() == 37);
            CHECK (saturation.getSmoothingCoefficient() > 0.0f);
            CHECK (saturation.getHighPassCoefficient() > 0.99f);
            CHECK (saturation.getHighPassCoefficient() < 1.0f);
        }
    }

    SECTION ("more drive flattens the level curve")
    {
        // Every call uses a new unit and measures the second half second, which holds 110 whole
        // cycles of the tone.
        auto levelFor = [] (float drive, float amplitude)
        {
            SoftSaturation saturation;
            auto l = sine (44100, 220.0, amplitude), r = l;
            saturation.process (l.data(), r.data(), (int) l.size(), drive, (float) sr);
            return rmsOf (l, 22050, 44100);
        };

        // Doubling the input nearly doubles the output when the clipper is hardly driven,
        // and hardly changes it when the clipper is driven hard.
        CHECK (levelFor (0.0f, 1.0f) / levelFor (0.0f, 0.5f) > 1.8);
        // A linear stage would give a ratio of 2 here. The next check makes sure that the flat
        // curve belongs to a signal that is really there.
        CHECK (levelFor (1.0f, 1.0f) / levelFor (1.0f, 0.5f) < 1.1);
        CHECK (levelFor (1.0f, 1.0f) > 0.1);
    }

    SECTION ("silence in gives silence out, and a loud passage dies away to exact zeros")
    {
        // One unit goes through silence, loud noise and silence again, so the last part starts
        // with filters still charged by the noise.
        SoftSaturation saturation;
        Signal l (4096, 0.0f), r (4096, 0.0f);
        saturation.process (l.data(), r.data(), 4096, 0.25f, (float) sr);
        CHECK (peakOf (l) == 0.0f);
        CHECK (peakOf (r) == 0.0f);

        auto nl = noise (44100, 21), nr = noise (44100, 22);
        runBlocks (nl, nr, 512, [&] (float* a, float* b, int n) { saturation.process (a, b, n, 1.0f, (float) sr); });

        // The right buffer is called sr2 because the lambda below needs sr as the sample rate.
        Signal sl (44100, 0.0f), sr2 (44100, 0.0f);
        runBlocks (sl, sr2, 512, [&] (float* a, float* b, int n) { saturation.process (a, b, n, 1.0f, (float) sr); });
        // The output must be exactly zero after about 0.9 s, so it is not enough for the filters
        // to fade to very small values.
        CHECK (peakOf (sl, 40000, 44100) == 0.0f);
        CHECK (peakOf (sr2, 40000, 44100) == 0.0f);
    }

    SECTION ("a host rate of 11025 Hz is designed like any other")
    {
        SoftSaturation saturation;
        // sine() steps its phase for 44100 Hz, so at a rate of 11025 Hz this is a 50 Hz tone. The
        // check only asks for an audible level.
        auto l = sine (11025, 200.0, 0.5f), r = l;
        saturation.process (l.data(), r.data(), (int) l.size(), 0.25f, 11025.0f);
        CHECK (saturation.getSmoothingCoefficient() > 0.0f);
        CHECK (rmsOf (l, 5000, 11025) > 1e-3);
    }
}

//==============================================================================
namespace
{
    using Process = std::function<void (float*, float*, int)>;

    /** One effect unit driven from a single normalised setting. */
    struct UnitCase
    {
        const char* name;
        // Each call builds a new unit with its own state and returns a function that keeps it
        // alive. Calling that function again carries on with the same state, which the block loops
        // depend on.
        std::function<Process (float setting)> make;
        float bound;   // no output sample may exceed this from full-scale noise
    };

    const std::vector<UnitCase>& unitCases()
    {
        // The table is built once, on first use, and shared by the tests. It holds only the
        // recipes, so no state passes from one test to the next.
        static const std::vector<UnitCase> cases
        {
            { "phaser", [] (float v)
                {
                    // The units are held by shared_ptr because std::function needs a callable that
                    // can be copied. A copied Process works on the same unit and not on a
                    // duplicate.
                    auto l = std::make_shared<PhaserStage> (false);
                    auto r = std::make_shared<PhaserStage> (true);
                    return Process ([=] (float* a, float* b, int n)
                    {
                        l->updateCoefficients (v, sr);
                        r->updateCoefficients (v, sr);
                        l->process (a, n);
                        r->process (b, n);
                    });
                }, 20.0f },
            { "chorus", [] (float v)
                {
                    auto c = std::make_shared<ChorusUnit>();
                    c->prepare (sr);
                    // The last argument stays at 1 so that only the delayed signal is heard. With
                    // feedback at 0.999 a steady input can build up to 1 / (1 - 0.999) = 1000
                    // times, which is why the bound is so high.
                    return Process ([=] (float* a, float* b, int n) { c->process (a, b, n, v, v, v, v, v, 1.0f); });
                }, 3000.0f },
            { "delay", [] (float v)
                {
                    auto d = std::make_shared<DelayUnit>();
                    // The values are positional, so reordering the fields of Settings would change
                    // what is tested. Six of them follow the setting, while the two sync modes and
                    // the cross switch stay fixed. Feedback of 0.97 alone can build up about 33
                    // times.
                    DelayUnit::Settings s { v, v, v, v, 0, 1, v, v, 1 };
                    return Process ([=] (float* a, float* b, int n) { d->process (a, b, n, s, (float) sr, 120.0f); });
                }, 60.0f },
            { "reverb", [] (float v)
                {
                    auto rv = std::make_shared<ReverbUnit>();
                    return Process ([=] (float* a, float* b, int n)
                    {
                        // All settings are sent again before each block. The tail survives because
                        // setting an unchanged size does not clear the tank.
                        for (int kind : { ReverbUnit::damping, ReverbUnit::density, ReverbUnit::inputFrequency,
                                          ReverbUnit::decay, ReverbUnit::preDelay, ReverbUnit::size,
                                          ReverbUnit::earlyReflections })
                            rv->setParameter (kind, v);

                        rv->setParameter (ReverbUnit::mix, 1.0f);
                        rv->process (a, b, a, b, n);
                    });
                }, 60.0f },
            { "equaliser", [] (float)
                {
                    // This unit takes no setting, so the parameter has no name and every setting
                    // gives the same result. The two channels are separate mono units.
                    auto l = std::make_shared<EqualiserDynamics>();
                    auto r = std::make_shared<EqualiserDynamics>();
                    l->prepare (sr);
                    r->prepare (sr);
                    return Process ([=] (float* a, float* b, int n) { l->process (a, n); r->process (b, n); });
                }, 1.0f },
            { "bit reducer", [] (float v)
                {
                    auto br = std::make_shared<BitReducer>();
                    return Process ([=] (float* a, float* b, int n) { br->process (a, b, n, BitReducer::bitsForAmount (v)); });
                }, 1.5f },
            { "saturation", [] (float v)
                {
                    auto s = std::make_shared<SoftSaturation>();
                    return Process ([=] (float* a, float* b, int n) { s->process (a, b, n, v, (float) sr); });
                }, 10.0f },
            { "rotation", [] (float v)
                {
                    auto rot = std::make_shared<StereoRotation>();
                    // A setting of 1 is 90 degrees, and larger ones rely on the clamping in
                    // setAngle(). Two full-scale channels can add up to 1.414 at 45 degrees, just
                    // under the bound.
                    return Process ([=] (float* a, float* b, int n) { rot->setAngle (v * 90.0); rot->process (a, b, n); });
                }, 1.5f },
        };

        return cases;
    }

    // skip names one index that may be non-finite. The default of -1 matches none, so every sample
    // is checked.
    bool isAllFinite (const Signal& s, int skip = -1)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if ((int) i != skip && ! std::isfinite (s[i]))
                return false;

        return true;
    }
}

TEST_CASE ("Every effect stays finite and bounded at extreme settings", "[effects]")
{
    const float settings[] { 0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 1.0e9f, notANumber };

    for (const auto& unit : unitCases())
    {
        for (float setting : settings)
        {
            INFO (unit.name << " with setting " << setting);
            // A new unit for each setting, so a failure cannot come from what an earlier setting
            // left behind.
            auto process = unit.make (setting);
            auto l = noise (88200, 100), r = noise (88200, 101);
            runBlocks (l, r, 512, process);

            // The finite checks are needed next to the bounds, because peakOf() passes over NaN
            // samples.
            CHECK (isAllFinite (l));
            CHECK (isAllFinite (r));
            CHECK (peakOf (l) <= unit.bound);
            CHECK (peakOf (r) <= unit.bound);
        }
    }
}

TEST_CASE ("Every effect treats a setting above 1 as 1", "[effects]")
{
    for (const auto& unit : unitCases())
    {
        INFO (unit.name);
        auto atOne = unit.make (1.0f);
        auto above = unit.make (3.5f);
        auto l1 = noise (20000, 200), r1 = noise (20000, 201);
        // Copied before the first run, since runBlocks() overwrites its signals.
        auto l2 = l1, r2 = r1;
        runBlocks (l1, r1, 512, atOne);
        runBlocks (l2, r2, 512, above);
        // Exact equality means that the limit must be applied before the setting enters any
        // calculation.
        CHECK (maxDifference (l1, l2) == 0.0f);
        CHECK (maxDifference (r1, r2) == 0.0f);
    }
}

TEST_CASE ("Every effect recovers from a non-finite input sample", "[effects]")
{
    const int blockSize = 512, bad = 10;

    for (const float badValue : { notANumber, std::numeric_limits<float>::infinity() })
    {
        for (const auto& unit : unitCases())
        {
            INFO (unit.name << " after " << badValue);
            auto process = unit.make (0.5f);

            // Half a second of noise first, so delay lines, filters and gain states are in use
            // when the bad sample arrives.
            auto warm = noise (22050, 300), warmR = noise (22050, 301);
            runBlocks (warm, warmR, blockSize, process);

            auto l = noise (blockSize, 302), r = noise (blockSize, 303);
            l[(size_t) bad] = r[(size_t) bad] = badValue;
            process (l.data(), r.data(), blockSize);

            // Only the bad sample itself may come out bad, and only from stages without memory.
            CHECK (isAllFinite (l, bad));
            CHECK (isAllFinite (r, bad));

            // The same unit goes on with clean noise. A bad value still held in a line or a
            // feedback path would come out during these two seconds.
            auto after = noise (88200, 304), afterR = noise (88200, 305);
            runBlocks (after, afterR, blockSize, process);
            CHECK (isAllFinite (after));
            CHECK (isAllFinite (afterR));
            // Measured in the second half, this rules out a unit that stays finite only because it
            // has gone silent for good.
            CHECK (rmsOf (after, 44100, 88200) > 1e-3);
            CHECK (peakOf (after) <= unit.bound);
        }
    }
}
