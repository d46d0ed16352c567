#include "engine/voices/VoiceEnvelope.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

//==============================================================================
Envelope::Envelope() noexcept
{
    computeCoefficients (attackTime, attackShape, Direction::rising, attackMultiplier, attackIncrement);
    computeCoefficients (decayTime, decayShape, Direction::falling, decayMultiplier, decayIncrement);
    computeCoefficients (releaseTime, releaseShape, Direction::falling, releaseMultiplier, releaseIncrement);
    updateFastRelease();
}

void Envelope::setRate (float newRate) noexcept
{
    if (newRate != rate && newRate > 0.0f)
    {
        rate = newRate;
        updateFastRelease();
    }
}

void Envelope::setAttack (float time, float shape) noexcept
{
    if (time != attackTime || shape != attackShape)
    {
        attackTime = time;
        attackShape = shape;
        computeCoefficients (time, shape, Direction::rising, attackMultiplier, attackIncrement);
    }
}

void Envelope::setDecay (float time, float shape) noexcept
{
    if (time != decayTime || shape != decayShape)
    {
        decayTime = time;
        decayShape = shape;
        computeCoefficients (time, 1.0f - shape, Direction::falling, decayMultiplier, decayIncrement);
    }
}

void Envelope::setRelease (float time, float shape) noexcept
{
    if (time != releaseTime || shape != releaseShape)
    {
        releaseTime = time;
        releaseShape = shape;
        computeCoefficients (time, 1.0f - shape, Direction::falling, releaseMultiplier, releaseIncrement);
    }
}

void Envelope::setSustain (float level) noexcept
{
    if (level != sustainLevel)
    {
        sustainLevel = level;
        oneMinusSustain = 1.0f - level;
    }
}

float Envelope::timeInSamples (float control, float sampleRate) noexcept
{
    const float seconds = control > 0.0f ? control * control * control * control * 15.999f + 0.001f
                                         : 0.001f;
    return seconds * sampleRate;
}

void Envelope::computeCoefficients (float time, float shapeOrMirror, Direction direction,
                                    double& multiplier, double& increment) noexcept
{
    // NaN times or shapes count as the shortest, straight stage.
    const double e = time >= 1.0f ? (double) time : 1.0;
    const double f = shapeOrMirror > 0.025f ? (shapeOrMirror < 0.975f ? (double) shapeOrMirror : 0.975)
                                            : 0.025;

    if (f > 0.499999 && f < 0.500001)
    {
        multiplier = 1.0;
        increment = (direction == Direction::rising ? 1.0 : -1.0) / e;
        return;
    }

    const double g = (1.0 - f) / f;
    const double g2 = g * g;
    multiplier = std::pow (g, 2.0 / e);

    increment = direction == Direction::rising ? (multiplier - 1.0) / (g2 - 1.0)
                                               : -g2 * (multiplier - 1.0) / (g2 - 1.0);
}

void Envelope::updateFastRelease() noexcept
{
    // The decay curve with G = 7/13 over 4 ms.
    fastReleaseMultiplier = std::pow (7.0 / 13.0, 2.0 / std::max ((double) rate * 0.004, 1.0));
    fastReleaseIncrement = (fastReleaseMultiplier - 1.0) * (-0.28994086) / (-0.71005917);
}

//==============================================================================
void Envelope::start (float level, float startPhase) noexcept
{
    stage = attackStage;
    phase = startPhase;
    startLevel = level;
}

void Envelope::release() noexcept
{
    if (stage != idle && stage != finishingStage)
    {
        startLevel = lastValue;
        stage = releaseStage;
        phase = 1.0;
    }
}

void Envelope::fastRelease() noexcept
{
    if (stage != idle && stage != finishingStage)
    {
        startLevel = lastValue;
        stage = fastReleaseStage;
        phase = 1.0;
    }
}

void Envelope::finish() noexcept
{
    if (stage != finishingStage)
    {
        phase = 0.0;
        lastValue = 0.0f;
        enterFinishing();
    }
}

void Envelope::clear() noexcept
{
    stage = idle;
    phase = 0.0;
    lastValue = 0.0f;
    startLevel = 0.0f;
    countdown = 0;
}

void Envelope::enterFinishing() noexcept
{
    stage = finishingStage;
    countdown = (int) std::lround ((double) rate / 1000.0 * 80.0);
}

//==============================================================================
bool Envelope::advance (double& p, double multiplier, double increment, bool rising) noexcept
{
    const double raw = multiplier * p + increment;
    const double flushed = (double) tarn::clampUnit (tarn::flush ((float) raw));
    const double limited = raw > 0.0 ? (raw < 1.0 ? raw : 1.0) : 0.0;

    // The flush rounds to a grid of about 1e-7 near 1 and 7e-9 near 0. While a
    // step is large against that grid the flushed value is used as it is; for
    // long, strongly curved stages the step shrinks below it and the rounding
    // would stop the phase short of the stage's end (or never let it leave the
    // start), or drag it along by whole grid steps. There the unrounded step is
    // taken, and a stage gives up only when even that no longer moves.
    const double next = std::abs (flushed - limited) <= 0.5 * std::abs (raw - p) ? flushed : limited;

    if (rising ? next > p : next < p)
    {
        p = next;
        return true;
    }

    return false;
}

float Envelope::step (bool holdRelease) noexcept
{
    switch (stage)
    {
        case attackStage:
        {
            const bool moved = advance (phase, attackMultiplier, attackIncrement, true);
            lastValue = (1.0f - startLevel) * (float) phase + startLevel;

            if (phase >= 0.9995f || ! moved)
            {
                stage = decayStage;
                phase = 1.0;
            }

            break;
        }

        case decayStage:
        {
            const bool moved = advance (phase, decayMultiplier, decayIncrement, false);
            lastValue = (float) phase * oneMinusSustain + sustainLevel;

            if (phase <= 1.0e-12f || lastValue <= sustainLevel || ! moved)
            {
                stage = sustainStage;
                phase = 0.0;
            }

            break;
        }

        case sustainStage:
            phase = (double) sustainLevel;
            lastValue = sustainLevel;
            break;

        case releaseStage:
        {
            if (holdRelease)
                break;

            const bool moved = advance (phase, releaseMultiplier, releaseIncrement, false);
            lastValue = (float) phase * startLevel;

            if (phase <= 1.0e-12f || ! moved)
            {
                phase = 0.0;
                lastValue = 0.0f;
                enterFinishing();
            }

            break;
        }

        case fastReleaseStage:
        {
            const bool moved = advance (phase, fastReleaseMultiplier, fastReleaseIncrement, false);
            lastValue = (float) phase * startLevel;

            if (phase <= 1.0e-12f || ! moved)
            {
                stage = idle;
                phase = 0.0;
                lastValue = 0.0f;
            }

            break;
        }

        case finishingStage:
            if (--countdown <= 0)
                stage = idle;

            break;

        case idle:
        default:
            break;
    }

    return lastValue;
}

void Envelope::render (float* out, int count, bool holdRelease) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = step (holdRelease);
}
