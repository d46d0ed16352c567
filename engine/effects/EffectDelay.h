#pragma once

#include "engine/voices/VoiceFilter.h"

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
    int writePosition = 0;
    float lastLeftRead = 0.0f, lastRightRead = 0.0f;
    std::unique_ptr<float[]> leftLine, rightLine;
    VoiceFilter filter;     // low-pass, drive 0, resonance gain compensated
};
