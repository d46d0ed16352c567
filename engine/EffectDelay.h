#pragma once

#include <memory>

/**
    The program's stereo delay send: two lines of 65536 samples with their own times
    and feedback, free-running in seconds or locked to the host tempo, optional cross
    (ping-pong) feedback and a resonant low-pass in the feedback path. The output is
    the wet signal only.
*/
class DelayUnit
{
public:
    static constexpr int lineLength = 65536;
    static constexpr int lineMask = lineLength - 1;
    static constexpr int minimumLength = 16;

    /** The program values that drive the delay; normalised floats are clamped to 0..1
        at use, switches count as on when non-zero. */
    struct Settings
    {
        float timeLeft = 0.75f, timeRight = 0.75f;
        float feedbackLeft = 0.5f, feedbackRight = 0.5f;
        int syncLeft = 1, syncRight = 1;
        float filterFrequency = 1.0f;
        float filterResonance = 0.0f;
        int cross = 0;
    };

    DelayUnit();

    /** Silences both lines and the filter, rewinds the write position. */
    void clear() noexcept;

    /** Processes the send pair in place.
        @param tempo  host tempo in beats per minute; unusable values count as 120 */
    void process (float* left, float* right, int numSamples,
                  const Settings& settings, float sampleRate, float tempo) noexcept;

    /** The line length in samples that a time setting gives (16..65536). */
    static int lengthInSamples (float timeSetting, int sync, double sampleRate, double tempo) noexcept;

private:
    /** Resonant state-variable low-pass with a saturating first integrator, designed
        like the voices' filter with drive 0 and resonance gain compensation on. */
    struct FeedbackFilter
    {
        void design (double cutoffHz, double rate, double resonance) noexcept;
        float process (double x, int channel) noexcept;
        void clear() noexcept;

        double cutoff = 0.0, designRate = 0.0, designResonance = -1.0;
        double g = 0.0, a1 = 0.0, k = 0.0, gain = 1.0;
        double peakGain = 1.0;      // highest gain of the response, resonance included
        double integrator1[2] {}, integrator2[2] {};
    };

    int writePosition = 0;
    float lastLeftRead = 0.0f, lastRightRead = 0.0f;
    std::unique_ptr<float[]> leftLine, rightLine;
    FeedbackFilter filter;
};
