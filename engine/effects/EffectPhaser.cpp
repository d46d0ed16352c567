#include "engine/effects/EffectPhaser.h"
#include "tarn/TarnMath.h"

#include <cmath>

PhaserStage::PhaserStage (bool isRightChannel) noexcept
    : rightChannel (isRightChannel)
{
    // Sensible values for 44.1 kHz; the block render replaces them before the stage runs.
    updateCoefficients (0.4f, 44100.0);
}

namespace
{
    /*  A non-finite input would otherwise stay in the sections and the feedback for
        good: channel c starts again from silence, its LFO from a valid phase.
        The values are indexed [section][channel] and [channel], whether they are
        plain arrays or vector lanes. */
    template <typename Sections, typename Values>
    void restartChannel (Sections& s, Values& last, Values& sine, Values& cosine, double& phase, int c) noexcept
    {
        for (auto& section : s)
            section[c] = 0.0;

        last[c] = 0.0;

        if (! std::isfinite (phase))
            phase = 0.0;

        sine[c] = std::sin (phase);
        cosine[c] = std::cos (phase);
    }
}

float PhaserStage::rateInHz (float rateValue) noexcept
{
    const float v = tarn::clampUnit (rateValue);
    return 44100.0f / (2.0f / (std::pow (2.0f, -14.0f * (1.0f - v)) * 0.01f));
}

void PhaserStage::updateCoefficients (float rateValue, double sampleRate) noexcept
{
    const double sr = tarn::validRate (sampleRate);
    const float rate = rateInHz (rateValue);

    lowest  = 880.0 / (sr * 0.5);
    highest = 4400.0 / (sr * 0.5);

    if (rightChannel)
    {
        increment = (double) (rate * 0.7f) / sr * tarn::twoPi;
        feedback = 0.6;
    }
    else
    {
        increment = (double) rate / sr * tarn::twoPi;
        feedback = 0.7;
    }

    depth = 1.0;
}

void PhaserStage::reset() noexcept
{
    for (auto& s : states)
        s = 0.0;

    lastOutput = 0.0;

    if (! std::isfinite (phase))
        phase = 0.0;
}

void PhaserStage::process (float* samples, int numSamples) noexcept
{
    PhaserStage* const stages[] { this };
    float* const channels[] { samples };
    processChannels<1> (stages, channels, numSamples);
}

/*  Both channels in the two lanes of one vector: each lane takes exactly the
    operations of a channel of its own, but the pair shares every instruction. */
void PhaserStage::processPair (PhaserStage& left, PhaserStage& right, float* leftSamples,
                               float* rightSamples, int numSamples) noexcept
{
    typedef double Pair __attribute__ ((vector_size (16)));
    typedef long long PairMask __attribute__ ((vector_size (16)));

    const Pair offset = { (double) tarn::flushOffset, (double) tarn::flushOffset };
    auto flush = [offset] (Pair v) { return (v + offset) - offset; };
    auto pair = [&left, &right] (double PhaserStage::* member) { return Pair { left.*member, right.*member }; };

    PhaserStage* const stages[] { &left, &right };
    float* const samples[] { leftSamples, rightSamples };

    Pair s[numSections];

    for (int k = 0; k < numSections; ++k)
        s[k] = Pair { left.states[k], right.states[k] };

    Pair last = pair (&PhaserStage::lastOutput);
    const Pair lowest = pair (&PhaserStage::lowest);
    const Pair range = pair (&PhaserStage::highest) - lowest;
    const Pair feedback = pair (&PhaserStage::feedback);
    const Pair depth = pair (&PhaserStage::depth);

    // The LFO's sine by rotation, as in processChannels().
    Pair sine = { std::sin (left.phase), std::sin (right.phase) };
    Pair cosine = { std::cos (left.phase), std::cos (right.phase) };
    const Pair stepSine = { std::sin (left.increment), std::sin (right.increment) };
    const Pair stepCosine = { std::cos (left.increment), std::cos (right.increment) };

    for (int i = 0; i < numSamples; ++i)
    {
        const float xLeft = tarn::flush (leftSamples[i] * 0.5f);
        const float xRight = tarn::flush (rightSamples[i] * 0.5f);
        const Pair x = { (double) xLeft, (double) xRight };

        const Pair l = sine;
        sine = l * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - l * stepSine;

        for (auto* stage : stages)
        {
            stage->phase += stage->increment;

            if (stage->phase >= tarn::twoPi)
            {
                stage->phase -= tarn::twoPi;

                if (stage->phase >= tarn::twoPi)   // only at absurdly low sample rates
                    stage->phase = std::fmod (stage->phase, tarn::twoPi);
            }
        }

        const Pair f = lowest + range * (l + 1.0) * 0.5;
        const Pair a = (1.0 - f) / (1.0 + f);
        Pair u = flush (feedback * last + x);
        Pair y = u;

        for (int k = 0; k < numSections; ++k)
        {
            y = s[k] - a * u;
            s[k] = flush (u + a * y);
            u = y;
        }

        const Pair out = flush (y * depth + x);
        const PairMask broken = (y - y) != (y - y);     // infinite or NaN

        if (__builtin_expect ((broken[0] | broken[1]) != 0, 0))
        {
            for (int c = 0; c < 2; ++c)
            {
                if (broken[c] == 0)
                {
                    samples[c][i] = (float) out[c] + (c == 0 ? xLeft : xRight);
                    last[c] = y[c];
                    continue;
                }

                restartChannel (s, last, sine, cosine, stages[c]->phase, c);
                samples[c][i] = 0.0f;
            }

            continue;
        }

        last = y;
        leftSamples[i] = (float) out[0] + xLeft;
        rightSamples[i] = (float) out[1] + xRight;
    }

    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < numSections; ++k)
            stages[c]->states[k] = s[k][c];

        stages[c]->lastOutput = last[c];
    }
}

/*  Every channel runs the same steps on its own values, in lockstep: the eight
    sections form one long chain per sample, and the chains of the channels can
    then overlap. The values are those of one channel at a time. */
template <int numChannels>
void PhaserStage::processChannels (PhaserStage* const* stages, float* const* samples, int numSamples) noexcept
{
    using tarn::flush;

    double s[numSections][numChannels], last[numChannels], lowest[numChannels], range[numChannels],
           feedback[numChannels], depth[numChannels];

    // The LFO's sine by rotation from the block's first phase: the same values
    // as a sine per sample to far below audibility (the rotation's rounding
    // grows by about 1e-16 per sample and starts afresh every block), for a
    // fraction of the work.
    double sine[numChannels], cosine[numChannels], stepSine[numChannels], stepCosine[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        const PhaserStage& stage = *stages[c];

        for (int k = 0; k < numSections; ++k)
            s[k][c] = stage.states[k];

        last[c] = stage.lastOutput;
        lowest[c] = stage.lowest;
        range[c] = stage.highest - stage.lowest;
        feedback[c] = stage.feedback;
        depth[c] = stage.depth;

        sine[c] = std::sin (stage.phase);
        cosine[c] = std::cos (stage.phase);
        stepSine[c] = std::sin (stage.increment);
        stepCosine[c] = std::cos (stage.increment);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float x[numChannels];
        double a[numChannels], u[numChannels], y[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            PhaserStage& stage = *stages[c];
            x[c] = flush (samples[c][i] * 0.5f);

            const double l = sine[c];
            sine[c] = l * stepCosine[c] + cosine[c] * stepSine[c];
            cosine[c] = cosine[c] * stepCosine[c] - l * stepSine[c];
            stage.phase += stage.increment;

            if (stage.phase >= tarn::twoPi)
            {
                stage.phase -= tarn::twoPi;

                if (stage.phase >= tarn::twoPi)   // only at absurdly low sample rates
                    stage.phase = std::fmod (stage.phase, tarn::twoPi);
            }

            const double f = lowest[c] + range[c] * (l + 1.0) * 0.5;
            a[c] = (1.0 - f) / (1.0 + f);
            u[c] = flush (feedback[c] * last[c] + (double) x[c]);
        }

        for (int k = 0; k < numSections; ++k)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                y[c] = s[k][c] - a[c] * u[c];
                s[k][c] = flush (u[c] + a[c] * y[c]);
                u[c] = y[c];
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            if (! std::isfinite (y[c]))
            {
                restartChannel (s, last, sine, cosine, stages[c]->phase, c);
                samples[c][i] = 0.0f;
                continue;
            }

            last[c] = y[c];
            samples[c][i] = (float) flush (y[c] * depth[c] + (double) x[c]) + x[c];
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        PhaserStage& stage = *stages[c];

        for (int k = 0; k < numSections; ++k)
            stage.states[k] = s[k][c];

        stage.lastOutput = last[c];
    }
}
