/*
 * Thickens a mono signal by summing several taps that read one delay line at slowly drifting
 * delays. prepare sizes the line for about a second, allocateLine creates it, and configure sets
 * the voices and restarts the drift. process glides each tap between the two delays that
 * updateControl last set, and calls it again at regular intervals. Until a line exists, process
 * leaves the output untouched.
 */
#include "engine/voices/VoiceUnison.h"
#include "engine/voices/VoiceRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

UnisonModulator::UnisonModulator()
{
    for (auto& tap : taps)
        tap.phase = (float) VoiceRandom::next() / 32767.0f * 1.8f - 0.9f;
}

void UnisonModulator::prepare (double sampleRate, int hostBlockSize, Line allocation)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    controlInterval = std::max (hostBlockSize, 0) / 4 + 1;
    intervalStep = 1.0f / (float) controlInterval;

    const int n = std::max ((int) rate + 1, 10);

    if (n != lineLength)
    {
        lineLength = n;
        // The pointer is withdrawn before the memory is freed, so a later load finds null. A
        // process call already using the line must have ended by now.
        lineData.store (nullptr, std::memory_order_release);
        line.reset();
    }

    if (line != nullptr)
    {
        // Marked dirty so that clearLine wipes the kept line even if nothing was written since the
        // last clear.
        lineDirty = true;
        clearLine();
    }
    else
    {
        lineDirty = false;

        if (allocation == Line::now)
            allocateLine();
    }

    randomise();
}

void UnisonModulator::allocateLine()
{
    if (line != nullptr || lineLength <= 0)
        return;

    // A zeroed line is a cleared one.
    line.reset (new float[(size_t) lineLength]());
    // The release store pairs with the acquire load in process: a thread that sees the pointer
    // also sees the zeroed samples.
    lineData.store (line.get(), std::memory_order_release);
}

void UnisonModulator::configure (int numVoices, float driftSpeed, float detuneCents) noexcept
{
    voices = std::clamp (numVoices, 1, maxVoices);
    speed = driftSpeed > 0.0f ? driftSpeed : 1.0f;
    detune = detuneCents >= 1.0f ? std::min (detuneCents, 1200.0f) : 1.0f;
    // Keeps the power of unrelated taps level: four voices get 0.5.
    gain = 1.0f / std::sqrt ((float) voices);
    clearLine();
    randomise();
}

void UnisonModulator::clearLine() noexcept
{
    // Clearing a line of a second's samples at every note start is costly; skip
    // it when nothing was written since the last clear.
    float* const data = lineData.load (std::memory_order_acquire);

    if (data != nullptr && lineDirty)
        std::memset (data, 0, sizeof (float) * (size_t) lineLength);

    lineDirty = false;
}

void UnisonModulator::randomise() noexcept
{
    sampleCounter = 0;
    writeIndex = 0;
    // Makes the next update set both delays alike, so no tap glides over from its old delay.
    firstUpdate = true;

    const float updatesPerSecond = (float) rate / (float) std::max (controlInterval, 1);
    const float e = std::exp2 (detune / 1200.0f);

    for (int i = 0; i < voices; ++i)
    {
        auto& tap = taps[i];
        const float g = std::exp2 ((float) VoiceRandom::next() / 32767.0f * 2.0f - 1.0f);
        tap.depthFactor = g;
        // A full swing is 4 phase units and takes g / speed seconds. With 372 updates per second
        // and g and speed at 1, the step is about 0.0108.
        tap.increment = 4.0f / (g / speed * updatesPerSecond);

        if ((float) VoiceRandom::next() / 32767.0f < 0.5f)
            tap.increment = -tap.increment;
    }

    // The steepest delay change is 0.375 * (e - 1) samples per sample: g and speed cancel against
    // the tap's increment, so drift speed leaves the peak pitch shift alone unless a limit
    // applies.
    depth = (e - 1.0f) * 0.125f * (float) rate / speed;

    if (depth >= (float) (lineLength - 1))
        depth = (float) (lineLength - 2);

    updateControl();
}

void UnisonModulator::updateControl() noexcept
{
    // The depth limit above ignores the depth factor (up to 2): keep every tap
    // inside the line whatever the detune.
    const float maxDelay = (float) std::max (lineLength - 2, 1);

    for (int i = 0; i < voices; ++i)
    {
        auto& tap = taps[i];
        float b = tap.phase + tap.increment;

        if (b <= -1.0f)
        {
            b = -1.0f;
            tap.increment = -tap.increment;
        }
        else if (b >= 1.0f)
        {
            b = 1.0f;
            tap.increment = -tap.increment;
        }

        // Maps -1..1 onto itself with zero slope at both ends, so the delay eases into each
        // reversal.
        const float shape = (b - b * (1.0f / 3.0f) * b * b) * 1.5f;
        const float delay = std::min ((shape + 1.0f) * 0.5f * depth * tap.depthFactor + 1.0f, maxDelay);

        tap.previousDelay = firstUpdate ? delay : tap.currentDelay;
        tap.currentDelay = delay;
        tap.phase = b;
    }

    firstUpdate = false;
}

void UnisonModulator::process (const float* in, float* out, int count) noexcept
{
    float* const data = lineData.load (std::memory_order_acquire);

    if (data == nullptr || count <= 0)
        return;

    lineDirty = true;
    // Rebuilt from the counter, so a glide carries on across calls.
    float a = (float) sampleCounter * intervalStep;

    for (int i = 0; i < count; ++i)
    {
        if (sampleCounter >= controlInterval)
        {
            updateControl();
            sampleCounter = 0;
            a = 0.0f;
        }
        else
        {
            ++sampleCounter;
        }

        const float x = in[i];
        a += intervalStep;

        float sum = 0.0f;
        float sign = 1.0f;

        for (int t = 0; t < voices; ++t)
        {
            const auto& tap = taps[t];
            const float delay = (1.0f - a) * tap.previousDelay + a * tap.currentDelay;
            // In double: a float position this far from 0 would round the
            // fractional delay to a coarse grid.
            const double pos = (double) (writeIndex + lineLength) - (double) delay - 1.0;
            int r = pos > 0.0 ? (int) pos : (int) (pos - 1.0);
            const float f = (float) (pos - std::floor (pos));

            // The position is below twice the line length, so one subtraction is enough to wrap.
            if (r >= lineLength)
                r -= lineLength;

            int r1 = r + 1;

            if (r1 >= lineLength)
                r1 -= lineLength;

            // Interpolates between neighbours: position 47899.75 takes a quarter of sample 47899
            // and three quarters of 47900. Alternate taps are subtracted, so an even number of
            // taps at equal delays cancels out.
            sum += (data[r] * (1.0f - f) + data[r1] * f) * sign;
            sign = -sign;
        }

        out[i] = sum * gain;

        // Written after the taps have read, and from the copy in x, so input and output may be the
        // same buffer.
        data[writeIndex] = x;

        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }
}
