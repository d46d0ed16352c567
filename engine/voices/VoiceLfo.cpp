/*
 * Produces a slow modulation signal one sample at a time. startNote sets the phase and restarts
 * the delay, updateCoefficients prepares rate and delay, and step outputs 0 until the delay has
 * passed, then advances the phase and reads the chosen shape from it. Free-running settings are
 * recomputed only when a control differs from its cached value; synced ones are worked out from
 * the tempo on each call.
 */
#include "engine/voices/VoiceLfo.h"
#include "engine/voices/VoiceRandom.h"

#include <cmath>
#include <limits>

std::uint32_t VoiceLfo::startNote (float startPhaseControl) noexcept
{
    std::uint32_t seed;

    if (startPhaseControl <= freeRunThreshold)
    {
        const float p = startPhaseControl > 0.0f ? startPhaseControl : 0.0f;
        // A control of 0.5 gives phase 0 and seed 16384 (16383.5 rounded up), so equal controls
        // return equal seeds.
        phase = 2.0f * p - 1.0f;
        value = 0.0f;
        seed = (std::uint32_t) std::lround ((double) p * 32767.0);
    }
    else
    {
        seed = VoiceRandom::getTimeSeed();
    }

    delayCounter = 0;
    return seed;
}

int VoiceLfo::syncedDelayLength (float delayControl, double sampleRate, float tempo) noexcept
{
    // A delay of 1 .. 256 sixteenth notes. Limited before the conversion so that
    // very slow tempos or very high rates cannot overflow the counter.
    const double sixteenths = (double) std::lround ((double) delayControl * 255.0 + 1.0);
    // A sixteenth lasts 15 / tempo seconds: 6000 samples at 48 kHz and 120 bpm.
    const double samples = sixteenths * (sampleRate * 15.0 / (double) tempo);
    const double limit = (double) std::numeric_limits<int>::max() - 1.0;
    return samples > 0.0 ? (int) (samples < limit ? samples : limit) : 0;
}

void VoiceLfo::updateCoefficients (float rateControl, float delayControl, int sync,
                                   double sampleRate, float tempo) noexcept
{
    if (sync == 0)
    {
        if (rateControl != cachedRateControl)
        {
            cachedRateControl = rateControl;
            // Phase step per sample at 44.1 kHz: rate 1 gives 0.01, so the span of 2 takes 200
            // samples, or 220.5 Hz.
            rateCoefficient = 0.01f * std::exp2 (-14.0f * (1.0f - rateControl));
        }

        if (delayControl != cachedDelayControl)
        {
            cachedDelayControl = delayControl;
            const double u = (double) delayControl;
            delayLength = (int) std::lround (u * u * u * u * 16.0 * sampleRate);
        }
    }
    else
    {
        delayLength = syncedDelayLength (delayControl, sampleRate, tempo);
    }
}

float VoiceLfo::step (int shape, int sync, float rateControl, float delayControl,
                      double sampleRate, float tempo) noexcept
{
    float increment;

    if (sync != 0)
    {
        delayLength = syncedDelayLength (delayControl, sampleRate, tempo);
        const double sixteenths = (double) std::lround ((1.0 - (double) rateControl) * 255.0 + 1.0);
        increment = (float) (2.0 / (sixteenths * (sampleRate * 15.0 / (double) tempo)));
    }
    else
    {
        if (rateControl != cachedRateControl)
            updateCoefficients (rateControl, delayControl, 0, sampleRate, tempo);

        increment = (float) (44100.0 / sampleRate * (double) rateCoefficient);
    }

    if (delayLength != 0 && delayCounter < delayLength)
    {
        ++delayCounter;
        value = 0.0f;
        return value;
    }

    phase += increment;
    bool wrapped = false;

    if (phase >= 1.0f)
    {
        // Subtracting the span keeps the overshoot (1.003 becomes -0.997), so cycles don't stretch
        // to whole samples.
        phase -= 2.0f;
        wrapped = true;

        // Only reachable with absurd rates; keeps the phase in range whatever comes.
        if (! (phase < 1.0f))
            phase = 0.0f;
    }

    switch (shape)
    {
        case sine:
        {
            const float q = 1.0f - phase * phase;
            value = 2.0f * q * q - 1.0f;
            break;
        }

        case triangle:  value = 2.0f * std::abs (phase) - 1.0f; break;
        case saw:       value = phase; break;
        case square:    value = phase < 0.0f ? -1.0f : 1.0f; break;

        case random:
            // One draw per wrap, held in between; after a phase reset the value stays 0 until the
            // first wrap.
            if (wrapped)
                value = (float) VoiceRandom::next() / 32767.0f * 2.0f - 1.0f;
            break;

        default:
            break;
    }

    return value;
}
