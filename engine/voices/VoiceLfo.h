#pragma once

#include <cstdint>

/** One of a voice's two LFOs: a phase running from -1 to 1, read through one of
    five shapes, free-running at 0.0135 .. 220.5 Hz or locked to the tempo
    (1 .. 256 sixteenth notes per cycle), after an optional delay.
*/
class VoiceLfo
{
public:
    enum Shape { sine = 0, triangle = 1, saw = 2, square = 3, random = 4 };

    /** Start phase controls above this continue the previous note's phase. */
    static constexpr float freeRunThreshold = 0.99725f;

    VoiceLfo() noexcept = default;

    /** Note start: phase from the start-phase control (2p - 1) or, above the
        free-run threshold, the previous phase and value. Returns the seed the
        voice gives the random generator. */
    std::uint32_t startNote (float startPhaseControl) noexcept;

    /** Render set-up: rate coefficient and delay length for free running, or the
        delay length in sixteenth notes when synced. */
    void updateCoefficients (float rateControl, float delayControl, int sync,
                             double sampleRate, float tempo) noexcept;

    /** One sample. rateControl is the evaluated rate plus its modulation, limited
        to 0..1. Returns the new value, -1 .. 1. */
    float step (int shape, int sync, float rateControl, float delayControl,
                double sampleRate, float tempo) noexcept;

    // Controls below 0 never match, so the first set-up always computes.
    float cachedRateControl = -1.0f;
    float rateCoefficient = 0.0f;
    float cachedDelayControl = -1.0f;
    float phase = 0.0f;
    int delayCounter = 0;
    int delayLength = 0;
    float value = 0.0f;

private:
    static int syncedDelayLength (float delayControl, double sampleRate, float tempo) noexcept;
};
