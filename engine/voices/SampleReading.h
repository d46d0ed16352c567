#pragma once

#include "engine/records/Modes.h"
#include "tarn/Interpolation.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>

/*  The reading stage of a voice: sample data read at fractional positions in
    one of the three qualities, and the position moved through the zone's loop.
    Header-only so that the voice's render inlines it; nothing here allocates.
*/
namespace SampleReading
{
    // Frames per internal sample beyond this are meaningless and would only make
    // the loop arithmetic lose precision.
    constexpr double maxIncrement = 256.0;

    /** The loop a voice plays for the rest of a block, once its modulated
        start and end are known. */
    struct LoopShape
    {
        LoopMode mode = LoopMode::OneShot;
        double start = 0.0, end = 0.0, span = 0.0, crossfadeLength = 0.0, numFrames = 0.0;
    };

    /** Splits a position into a frame index and a fraction, both kept inside the
        data (the last frame with fraction 1 past its end). */
    inline void splitPosition (double pos, int numFrames, int& idx, float& frac) noexcept
    {
        idx = pos > 0.0 ? (int) pos : 0;
        frac = (float) (pos - (double) idx);

        if (idx > numFrames - 1)
        {
            idx = numFrames - 1;
            frac = 1.0f;
        }

        if (! (frac >= 0.0f))
            frac = 0.0f;
        else if (frac > 1.0f)
            frac = 1.0f;
    }

    // One reader per quality, so that a steady run has no quality switch inside.
    struct PolynomialRead
    {
        const float* left; const float* right; bool mono; int numFrames; int factor;

        void operator() (double pos, float, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            l = tarn::interpolatePolynomial (idx, frac, left, factor);
            r = mono ? l : tarn::interpolatePolynomial (idx, frac, right, factor);
        }
    };

    struct SincTableRead
    {
        const float* left; const float* right; bool mono; int numFrames;

        void operator() (double pos, float, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            l = tarn::interpolateSincTable (idx, frac, left);
            r = mono ? l : tarn::interpolateSincTable (idx, frac, right);
        }
    };

    struct WindowedSincRead
    {
        const float* left; const float* right; bool mono; int numFrames;
        tarn::WindowedSincInterpolator* interpolator;

        void operator() (double pos, float increment, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            interpolator->prepare (frac, increment);
            l = interpolator->apply (idx, left);
            r = mono ? l : interpolator->apply (idx, right);
        }
    };

    /** Wraps a position that passed the top of a loop back into it:
        position - span normally, a remainder when the step is several spans long. */
    inline double wrapDown (double position, double top, double span, double base) noexcept
    {
        position -= span;

        if (position >= top)
            position = base + std::fmod (position - base, span);

        return position;
    }

    /** A step longer than a bidirectional loop: the raw position folded into
        the loop. True when it lands in the first half of the loop's cycle. */
    inline bool foldBidirectional (double raw, double start, double span, double& position) noexcept
    {
        double t = std::fmod (raw - start, 2.0 * span);

        if (t < 0.0)
            t += 2.0 * span;

        position = t < span ? start + t : start + 2.0 * span - t;
        return t < span;
    }

    /** Reads both channels at the position (with the loop's cross-fade blend) and
        moves the position one step through the loop. direction is the loop's
        travel (0 forward, 1 backward); released says the amplitude envelope is
        in its release stage. True when a one-shot has run past the end of the
        data: its amplitude envelope must finish. */
    template <typename Read>
    inline bool readAndAdvance (const Read& read, double& position, int& direction, double increment,
                                float fIncrement, const LoopShape& loop, bool released,
                                float& left, float& right) noexcept
    {
        const double p = loop.start, q = loop.end, span = loop.span;
        read (position, fIncrement, left, right);

        if (loop.mode == LoopMode::Crossfade && loop.crossfadeLength > 0.0 && position >= q - loop.crossfadeLength)
        {
            const double d = position - (q - loop.crossfadeLength);
            float l2, r2;
            read (p + d, fIncrement, l2, r2);
            const float b = tarn::clampUnit ((float) (d / loop.crossfadeLength));
            left = b * l2 + (1.0f - b) * left;
            right = b * r2 + (1.0f - b) * right;
        }

        switch (loop.mode)
        {
            case LoopMode::Forward:
                position += increment;

                if (position >= q)
                    position = wrapDown (position, q, span, p);

                return false;

            case LoopMode::Bidirectional:
            case LoopMode::Backward:   // forward to the first reflection, then backward
            {
                if (direction == 0)
                {
                    const double raw = position + increment;
                    position = raw;

                    if (raw >= q)
                    {
                        position = q - (raw - q);
                        direction = 1;

                        // A step longer than the loop: fold into it.
                        if (position < p)
                        {
                            if (loop.mode == LoopMode::Bidirectional)
                                direction = foldBidirectional (raw, p, span, position) ? 0 : 1;
                            else
                            {
                                position = p + std::fmod (position - p, span);

                                if (position < p)
                                    position += span;
                            }
                        }
                    }
                }
                else if (loop.mode == LoopMode::Bidirectional)
                {
                    const double raw = position - increment;
                    position = raw;

                    if (raw <= p)
                    {
                        position = p + (p - raw);
                        direction = 0;

                        if (position > q)
                            direction = foldBidirectional (raw, p, span, position) ? 1 : 0;
                    }
                }
                else
                {
                    position -= increment;

                    if (position < p)
                    {
                        position += span;

                        if (position < p)
                        {
                            position = p + std::fmod (position - p, span);

                            if (position < p)
                                position += span;
                        }
                    }
                }

                position = tarn::clampRange (position, 0.0, loop.numFrames);
                return false;
            }

            case LoopMode::Sustained:  // loops until released, then plays to the end
                position += increment;

                if (! released)
                {
                    if (position >= q)
                        position = wrapDown (position, q, span, p);

                    return false;
                }

                return position >= loop.numFrames;

            case LoopMode::Crossfade:  // the wrap lands where the blend ended
            {
                position += increment;

                if (position >= q)
                {
                    const double jump = span - loop.crossfadeLength;
                    position = wrapDown (position, q, jump, q - jump);
                }

                return false;
            }

            case LoopMode::Static:
                position += increment;

                if (position >= q)
                    position = q;

                return false;

            case LoopMode::OneShot:
            default:
                position += increment;
                return position >= loop.numFrames;
        }
    }

    /** Zeroes frames from .. count - 1 of left and, when there is one, right. */
    inline void silenceFrom (float* left, float* right, int from, int count) noexcept
    {
        for (int i = from; i < count; ++i)
        {
            left[i] = 0.0f;

            if (right != nullptr)
                right[i] = 0.0f;
        }
    }

    /** A steady run: reads count frames at a fixed increment into left and right
        (right may be null for mono data). Frames at or past playEnd are silent.
        Returns the frame at which a one-shot ran out of data, or -1; numRead
        is the number of frames read (the rest are silent). */
    template <typename Read>
    int readSteadyRun (const Read& read, double& position, int& direction, double increment,
                       const LoopShape& loop, double playEnd, float* left, float* right, int count,
                       int& numRead) noexcept
    {
        const float fIncrement = (float) increment;
        int i = 0;
        int ended = -1;

        for (; i < count; ++i)
        {
            if (! (position < playEnd))
                break;

            float l, r;
            const bool finished = readAndAdvance (read, position, direction, increment, fIncrement,
                                                  loop, false, l, r);
            left[i] = l;

            if (right != nullptr)
                right[i] = r;

            if (finished)
            {
                ended = i++;
                break;
            }
        }

        numRead = i;
        silenceFrom (left, right, i, count);
        return ended;
    }

    /** readSteadyRun for the "Normal" and "High" qualities away from
        cross-fading loops: the positions of a stretch are worked out first, then
        the kernel runs over the whole stretch at once (evaluate (index, fraction,
        data, out, n)). Same values, same return. */
    template <typename Evaluate>
    int readSteadyStretches (const Evaluate& evaluate, const float* leftData, const float* rightData, int numFrames,
                             double& position, int& direction, double increment,
                             const LoopShape& loop, double playEnd, float* left, float* right, int count,
                             int& numRead) noexcept
    {
        constexpr int stretch = 64;
        int index[stretch];
        float fraction[stretch];
        int slot = 0;

        // Stands in for a read: keeps where it would have read.
        const auto record = [&] (double pos, float, float&, float&)
        {
            splitPosition (pos, numFrames, index[slot], fraction[slot]);
        };

        const float fIncrement = (float) increment;
        int i = 0;
        int ended = -1;
        bool silent = false;

        // Where a forward step stops being a plain addition, or 0 for a loop
        // mode that always takes the full path. Bidirectional and backward
        // loops go forward only until their first reflection.
        const bool reflects = loop.mode == LoopMode::Bidirectional || loop.mode == LoopMode::Backward;
        double forwardLimit = 0.0;

        switch (loop.mode)
        {
            case LoopMode::OneShot:         forwardLimit = loop.numFrames; break;
            case LoopMode::Forward:
            case LoopMode::Sustained:       // never released on a steady run
            case LoopMode::Static:
            case LoopMode::Bidirectional:
            case LoopMode::Backward:        forwardLimit = loop.end; break;
            case LoopMode::Crossfade:
            default:                        break;
        }

        // The end of the plain steps; playing stops at playEnd as well.
        const double stop = std::min (forwardLimit, std::min (playEnd, (double) numFrames));

        while (i < count && ! silent && ended < 0)
        {
            const int todo = std::min (stretch, count - i);

            slot = 0;

            while (slot < todo)
            {
                // Forward steps that stay short of the loop's end (or the data's
                // end for a one-shot) only add the increment: they run here in a
                // register, and the step that reaches the end takes the full
                // path below.
                // Inside 0 .. stop every position is a valid frame and splits
                // without the clamps of splitPosition.
                if (stop > 0.0 && increment >= 0.0 && position >= 0.0 && position < playEnd
                     && (direction == 0 || ! reflects))
                {
                    double pos = position;

                    while (slot < todo)
                    {
                        const double next = pos + increment;

                        if (! (next < stop))
                            break;

                        const int whole = (int) pos;
                        index[slot] = whole;
                        fraction[slot] = (float) (pos - (double) whole);
                        pos = next;
                        ++slot;
                    }

                    position = pos;

                    if (slot >= todo)
                        break;
                }

                if (! (position < playEnd))
                {
                    silent = true;
                    break;
                }

                float l, r;

                if (readAndAdvance (record, position, direction, increment, fIncrement, loop, false, l, r))
                {
                    ended = i + slot++;
                    break;
                }

                ++slot;
            }

            evaluate (index, fraction, leftData, left + i, slot);

            if (right != nullptr)
                evaluate (index, fraction, rightData, right + i, slot);

            i += slot;
        }

        numRead = i;
        silenceFrom (left, right, i, count);
        return ended;
    }
}
