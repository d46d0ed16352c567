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

//==============================================================================
// A straight stage (multiplier 1) moves its phase by the same flushed step for
// thousands of samples: the flush rounds to a grid that only changes where the
// phase crosses a power of two. So the next `lanes` phases are guessed as that
// step repeated, and every guess is checked by running the exact step of the
// law on the guess before it, all lanes side by side. A guess that holds is
// exactly the value the sample-by-sample law gives; the first one that does
// not, or a step that would end the stage, hands back to step(). The long
// chain of dependent operations of one step per sample becomes independent
// work, and the values stay bit for bit those of step().

// The lane vectors never cross a call that is not inlined, so the ABI of
// passing them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    constexpr int lanes = 8;
    typedef double Phases __attribute__ ((vector_size (8 * lanes)));
    typedef float Levels __attribute__ ((vector_size (4 * lanes)));
    typedef long long PhaseMask __attribute__ ((vector_size (8 * lanes)));
    typedef int LevelMask __attribute__ ((vector_size (4 * lanes)));

    [[gnu::always_inline]] inline Phases magnitude (Phases v) noexcept
    {
        return v < 0.0 ? -v : v;
    }

    /** Envelope::advance's candidate for the next phase, on every lane. */
    [[gnu::always_inline]] inline Phases nextPhases (Phases p, double increment) noexcept
    {
        const Phases zero {}, one = zero + 1.0;
        const Levels zeroF {}, oneF = zeroF + 1.0f;

        const Phases raw = 1.0 * p + increment;
        const Levels single = __builtin_convertvector (raw, Levels);
        const Levels flushedSingle = (single + tarn::flushOffset) - tarn::flushOffset;
        const Levels clamped = flushedSingle > 0.0f ? (flushedSingle < 1.0f ? flushedSingle : oneF) : zeroF;
        const Phases flushed = __builtin_convertvector (clamped, Phases);
        const Phases limited = raw > 0.0 ? (raw < 1.0 ? raw : one) : zero;
        return magnitude (flushed - limited) <= 0.5 * magnitude (raw - p) ? flushed : limited;
    }

    [[gnu::always_inline]] inline bool anyLane (PhaseMask m) noexcept
    {
        long long any = 0;

        for (int l = 0; l < lanes; ++l)
            any |= m[l];

        return any != 0;
    }
}

int Envelope::renderStraight (float* out, int count, double step) noexcept
{
    double increment;
    const int stageHere = stage;

    switch (stageHere)
    {
        case attackStage:   if (attackMultiplier != 1.0) return 0;   increment = attackIncrement;   break;
        case decayStage:    if (decayMultiplier != 1.0) return 0;    increment = decayIncrement;    break;
        case releaseStage:  if (releaseMultiplier != 1.0) return 0;  increment = releaseIncrement;  break;
        default:            return 0;
    }

    const bool rising = stageHere == attackStage;

    if (! (rising ? step > 0.0 : step < 0.0))
        return 0;

    Phases offsets;

    for (int l = 0; l < lanes; ++l)
        offsets[l] = (double) l;

    const Phases nextOffsets = offsets + 1.0;
    const double lowest = (double) 1.0e-12f, highest = (double) 0.9995f;
    const float from = startLevel, span = 1.0f - startLevel;
    const float sustain = sustainLevel, scale = oneMinusSustain;
    double p = phase;
    int done = 0;

    while (done < count)
    {
        const Phases guesses = p + offsets * step;
        const Phases next = nextPhases (guesses, increment);
        const Levels single = __builtin_convertvector (next, Levels);

        Levels values;
        PhaseMask ends = rising ? (next >= highest) | ((next > guesses) == 0) : (next <= lowest) | ((next < guesses) == 0);

        if (stageHere == attackStage)
        {
            values = span * single + from;
        }
        else if (stageHere == decayStage)
        {
            values = single * scale + sustain;
            const LevelMask reachedSustain = values <= sustain;
            ends |= __builtin_convertvector (reachedSustain, PhaseMask);
        }
        else
        {
            values = single * startLevel;
        }

        const PhaseMask missed = next != p + nextOffsets * step;

        if (count - done >= lanes && ! anyLane (ends | missed))
        {
            for (int l = 0; l < lanes; ++l)
                out[done + l] = values[l];

            done += lanes;
            p = next[lanes - 1];
            continue;
        }

        // Lane by lane up to the first wrong guess or the stage's end.
        int taken = 0;

        for (int l = 0; l < lanes && done + l < count && ends[l] == 0; ++l)
        {
            out[done + l] = values[l];
            p = next[l];
            ++taken;

            if (missed[l] != 0)
                break;
        }

        done += taken;

        if (taken == 0 || missed[taken - 1] != 0 || done >= count)
            break;
    }

    if (done > 0)
    {
        phase = p;
        lastValue = out[done - 1];
    }

    return done;
}

void Envelope::render (float* out, int count, bool holdRelease) noexcept
{
    int i = 0;

    while (i < count)
    {
        if (stage == sustainStage)
        {
            // The level holds; every step would write the same.
            phase = (double) sustainLevel;
            lastValue = sustainLevel;
            std::fill (out + i, out + count, lastValue);
            return;
        }

        if (stage == finishingStage && countdown > 1)
        {
            // Steps that only count down: the output stays where it is.
            const int n = std::min (count - i, countdown - 1);
            std::fill (out + i, out + i + n, lastValue);
            countdown -= n;
            i += n;
            continue;
        }

        const double before = phase;
        out[i++] = step (holdRelease);

        if (i < count && ! (holdRelease && stage == releaseStage))
            i += renderStraight (out + i, count - i, phase - before);
    }
}
