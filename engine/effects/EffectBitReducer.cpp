#include "engine/effects/EffectBitReducer.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

int BitReducer::bitsForAmount (float amount) noexcept
{
    return std::clamp ((int) (15.0f * tarn::clampUnit (amount) + 1.0f), 1, 16);
}

float BitReducer::quantise (float x) const noexcept
{
    const float e = x * 32767.0f / step;
    const float half = e > 0.0f ? 0.5f : (e < 0.0f ? -0.5f : 0.0f);

    // Rounded in floating point: any input, however large, stays defined.
    const float q = std::trunc (e + half);
    return q * step / 32767.0f;
}

void BitReducer::process (float* left, float* right, int numSamples, int newBits) noexcept
{
    newBits = std::clamp (newBits, 1, 16);

    if (newBits != bits)
    {
        step = std::exp2 ((float) (16 - newBits)) / 65536.0f * 32767.0f;
        bits = newBits;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = quantise (left[i]);
        right[i] = quantise (right[i]);
    }
}

//==============================================================================
bool SoftSaturation::ChannelState::isFinite() const noexcept
{
    return std::isfinite (y1) && std::isfinite (y2) && std::isfinite (y3)
        && std::isfinite (y4) && std::isfinite (h);
}

void SoftSaturation::clear() noexcept
{
    leftState.clear();
    rightState.clear();

    for (auto& channel : history)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void SoftSaturation::updateDrive (float drive) noexcept
{
    const float key = (1.0f - drive) * 0.5f;

    if (hasDrive && key == driveKey)
        return;

    hasDrive = true;
    inputGain = std::pow (10.0f, 2.0f - 6.0f * key);
    compensation = (key * key * key * key * 150.0f + 0.55f) * 1.96f;
    driveKey = key;
}

void SoftSaturation::updateRate (float sampleRate) noexcept
{
    if (sampleRate == rate)
        return;

    const double sr = sampleRate;
    constexpr double k = 0.003998;

    auto coefficient = [sr, k] (double frequency)
    {
        const double w = frequency / sr;
        const double m = 2.0 - 1.996002 * std::cos (w);
        return (m - std::sqrt (m * m - k * k)) / k;
    };

    a = (float) coefficient (896.095);
    b = (float) coefficient (16.175);
    tap1 = std::clamp ((int) std::lround (sr / 7345.0), 0, historyUsed - 1);
    tap2 = std::clamp ((int) std::lround (sr / 1193.0), 0, historyUsed - 1);
    rate = sampleRate;
}

float SoftSaturation::processSample (float x, ChannelState& st, float* hist, float K) noexcept
{
    using tarn::flush;

    float s = tarn::finiteOrZero (x) * inputGain;
    s = s / (std::abs (s) + 1.0f);

    hist[position] = s;
    const float c = s - 0.53f * hist[(position + tap1) % historyUsed]
                      + 0.21f * hist[(position + tap2) % historyUsed];

    st.silentInput = st.silentInput && c == 0.0f;

    st.y1 = flush (c * K + a * st.y1);
    st.y2 = flush (a * st.y2 + st.y1);
    st.y3 = flush (a * st.y3 + st.y2);
    st.y4 = flush (a * st.y4 + st.y3);
    st.h  = flush ((st.h - st.y4) * b + st.y4);

    return st.y4 - st.h;
}

void SoftSaturation::process (float* left, float* right, int numSamples, float drive, float sampleRate) noexcept
{
    updateDrive (tarn::clampUnit (drive));
    updateRate ((float) tarn::validRate (sampleRate));

    const float oneMinusA = 1.0f - a;
    const float K = compensation * oneMinusA * oneMinusA * oneMinusA * oneMinusA;

    leftState.silentInput = rightState.silentInput = true;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i]  = processSample (left[i],  leftState,  history[0], K);
        right[i] = processSample (right[i], rightState, history[1], K);
        position = position == 0 ? historyUsed - 1 : position - 1;
    }

    // The denormal flush rounds to a grid of about 7.5e-9, on which a decaying state
    // can stop short of zero and hold a tiny offset for ever. Once the filters have
    // had nothing but silence for a whole block, such a remainder is cleared too.
    for (auto* st : { &leftState, &rightState })
    {
        const float level = std::abs (st->y1);

        if (! st->isFinite() || level < 1.0e-10f || (st->silentInput && level < 1.0e-6f))
            st->clear();
    }
}
