#pragma once

#include "engine/records/Zone.h"

/*  The part of a zone's sample data an edit works on, and the limits every edit
    of sample data, selection, view or loop applies.

    A region made by the functions below always lies inside the zone it was made
    from, whatever the zone's stored selection holds (a program file or a script
    can store any fractions): 0 <= offset, 0 <= length, offset + length <=
    num_samples, and its channel rows name existing channels only. An action that
    keeps a region for undo checks it with fits() against the zone as it is then,
    because the zone may have been replaced in the meantime.
*/
struct SampleRegion
{
    int offset = 0;           // first frame
    int length = 0;           // frames
    int selectMode = 0;       // 0 every channel, 1 the first, 2 the second
    bool selected = false;    // the zone's selection held at least one frame

    /** The zone's selection in frames (Zone::get_selection), or the whole sample
        when nothing is selected and wholeIfNone is set. The select mode is
        limited to 0..2. A zone without samples gives an empty region. */
    static SampleRegion fromSelection (const Zone& zone, bool wholeIfNone) noexcept;

    /** Every frame of every channel. */
    static SampleRegion wholeSample (const Zone& zone) noexcept;

    /** Frames first .. first + count - 1 cut to the zone's frames, every channel. */
    static SampleRegion clipped (const Zone& zone, juce::int64 first, juce::int64 count) noexcept;

    bool isEmpty() const noexcept       { return length <= 0; }

    /** Channel rows the region has: the zone's channel count for select mode 0,
        otherwise 1 (0 for a zone without samples). */
    int getNumRows (const Zone& zone) const noexcept;

    /** The zone channel of a row: the row for select mode 0, channel 0 for mode 1
        and channel 1 for mode 2, taken modulo the zone's channel count, so that
        a mono zone's "second channel" is its only one. */
    int getChannelOfRow (const Zone& zone, int row) const noexcept;

    /** True when rows channel rows of these frames exist in the zone as it is
        now: the check every undo and redo makes before writing at kept positions. */
    bool fits (const Zone& zone, int rows) const noexcept;
};

/*  Limits for the fields a selection, view or loop edit writes. */
namespace regionlimits
{
    /** x limited to 0..1; NaN gives 0. Infinities give 0 or 1. */
    double limitFraction (double x) noexcept;

    /** frames / numSamples limited to 0..1; 0 when numSamples is not positive. */
    double fractionOf (juce::int64 frames, juce::int64 numSamples) noexcept;

    /** A frame position limited to lo..hi (lo when hi < lo), without overflow. */
    int limitFrame (juce::int64 frame, int lo, int hi) noexcept;

    /** Frame count for a number of seconds at a rate, rounded to nearest (ties to
        even), or -1 when it is not finite, negative or beyond Zone::maxFrames. */
    juce::int64 framesForSeconds (double seconds, double sampleRate) noexcept;
}
