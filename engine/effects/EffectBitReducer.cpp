#include "engine/effects/EffectBitReducer.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

    for (float* samples : { left, right })
    {
        const int vectorEnd = numSamples & ~3;

        for (int i = 0; i < vectorEnd; i += 4)
            quantiseFour (samples + i);

        for (int i = vectorEnd; i < numSamples; ++i)
            samples[i] = quantise (samples[i]);
    }
}

/*  quantise() on four samples at once, with the same operations: the rounding
    towards zero keeps the sign of a zero result, and values of 2^23 and more
    (already whole) or not finite pass through it unchanged. */
void BitReducer::quantiseFour (float* samples) const noexcept
{
    typedef float Quad __attribute__ ((vector_size (16)));
    typedef int QuadInt __attribute__ ((vector_size (16)));

    Quad x;
    std::memcpy (&x, samples, sizeof x);

    const Quad zero {};
    const Quad e = x * 32767.0f / step;
    const Quad half = e > zero ? Quad { 0.5f, 0.5f, 0.5f, 0.5f } : (e < zero ? Quad { -0.5f, -0.5f, -0.5f, -0.5f } : zero);
    const Quad v = e + half;

    const QuadInt signBit { (int) 0x80000000, (int) 0x80000000, (int) 0x80000000, (int) 0x80000000 };
    const QuadInt bits = (QuadInt) v;
    const Quad magnitude = (Quad) (bits & ~signBit);
    const Quad whole = __builtin_convertvector (__builtin_convertvector (v, QuadInt), Quad);
    const Quad truncated = (Quad) (((QuadInt) whole & ~signBit) | (bits & signBit));
    const Quad q = magnitude < 8388608.0f ? truncated : v;

    const Quad y = q * step / 32767.0f;
    std::memcpy (samples, &y, sizeof y);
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

/*  A chunk in steps that each run over all of it: the clipper, the two taps
    (from a straight copy of the recent history followed by the chunk, so that
    no index wraps), then the filters of both channels sample by sample. Every
    sample takes exactly the operations it would take alone. */
void SoftSaturation::processChunk (float* left, float* right, int n, float K) noexcept
{
    const int reach = std::max (tap1, tap2);
    float coloured[2][maxChunk];

    for (int channel = 0; channel < 2; ++channel)
    {
        float* const x = channel == 0 ? left : right;
        float* const hist = history[channel];
        float recent[historySize + maxChunk];
        float* const clipped = recent + reach;

        for (int j = 0; j < n; ++j)
            clipped[j] = tarn::finiteOrZero (x[j]);

        for (int j = 0; j < n; ++j)
        {
            const float s = clipped[j] * inputGain;
            clipped[j] = s / (std::abs (s) + 1.0f);
        }

        // The slot k samples back lies k slots above the current position.
        for (int k = 1; k <= reach; ++k)
            clipped[-k] = hist[(position + k) % historyUsed];

        const float* const back1 = clipped - tap1;
        const float* const back2 = clipped - tap2;

        for (int j = 0; j < n; ++j)
            coloured[channel][j] = clipped[j] - 0.53f * back1[j] + 0.21f * back2[j];

        for (int j = 0, slot = position; j < n; ++j, slot = slot == 0 ? historyUsed - 1 : slot - 1)
            hist[slot] = clipped[j];
    }

    position = (position - n % historyUsed + historyUsed) % historyUsed;

    // The filters of both channels in the lanes of one vector (left, right, left, right).
    typedef float Quad __attribute__ ((vector_size (16)));
    const Quad offset { tarn::flushOffset, tarn::flushOffset, tarn::flushOffset, tarn::flushOffset };
    auto flushQuad = [offset] (Quad v) { return (v + offset) - offset; };
    auto lanes = [this] (float ChannelState::* member)
    {
        return Quad { leftState.*member, rightState.*member, leftState.*member, rightState.*member };
    };

    Quad y1 = lanes (&ChannelState::y1), y2 = lanes (&ChannelState::y2), y3 = lanes (&ChannelState::y3),
         y4 = lanes (&ChannelState::y4), h = lanes (&ChannelState::h);
    bool silentLeft = leftState.silentInput, silentRight = rightState.silentInput;

    for (int j = 0; j < n; ++j)
    {
        const float cl = coloured[0][j], cr = coloured[1][j];
        silentLeft = silentLeft && cl == 0.0f;
        silentRight = silentRight && cr == 0.0f;

        const Quad c { cl, cr, cl, cr };
        y1 = flushQuad (c * K + a * y1);
        y2 = flushQuad (a * y2 + y1);
        y3 = flushQuad (a * y3 + y2);
        y4 = flushQuad (a * y4 + y3);
        h  = flushQuad ((h - y4) * b + y4);

        const Quad out = y4 - h;
        left[j] = out[0];
        right[j] = out[1];
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        ChannelState& st = channel == 0 ? leftState : rightState;
        st.y1 = y1[channel];
        st.y2 = y2[channel];
        st.y3 = y3[channel];
        st.y4 = y4[channel];
        st.h = h[channel];
    }

    leftState.silentInput = silentLeft;
    rightState.silentInput = silentRight;
}

void SoftSaturation::process (float* left, float* right, int numSamples, float drive, float sampleRate) noexcept
{
    updateDrive (tarn::clampUnit (drive));
    updateRate ((float) tarn::validRate (sampleRate));

    const float oneMinusA = 1.0f - a;
    const float K = compensation * oneMinusA * oneMinusA * oneMinusA * oneMinusA;

    leftState.silentInput = rightState.silentInput = true;

    for (int done = 0; done < numSamples; done += maxChunk)
        processChunk (left + done, right + done, std::min (maxChunk, numSamples - done), K);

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
