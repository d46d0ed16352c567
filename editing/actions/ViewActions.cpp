/*
 * Zooms and scrolls the visible part of a zone's sample, stored as an offset and a length in
 * fractions of the whole. ActionViewEdit::apply hands computeView a cleaned copy of the present
 * view and the size of one frame, then limits, compares and stores the answer. The computeView
 * overrides only calculate, and return false when there is nothing to do. Those that change the
 * length settle it before the offset, because the offset's upper limit depends on it.
 */
#include "editing/actions/ViewActions.h"
#include "editing/actions/SampleRegion.h"
#include "processor/Zorna.h"

#include <cmath>

using regionlimits::limitFraction;

namespace
{
    /** The selection's length as a fraction; 0 (no selection) for damaged values. */
    double selectionLength (const Zone& z) noexcept    { return limitFraction (z.select_length); }
    double selectionOffset (const Zone& z) noexcept    { return limitFraction (z.select_offset); }

    /** Half the length, but never less than one frame. */
    double halved (double length, double oneFrame) noexcept
    {
        // With 1000 frames one frame is 0.001: a length of 0.5 becomes 0.25, but 0.0015 stops at
        // 0.001 instead of 0.00075.
        return oneFrame > length / 2.0 ? oneFrame : juce::jmin (length / 2.0, 1.0);
    }

    /** Twice the length, at most the whole sample. */
    double doubled (double length, double oneFrame) noexcept
    {
        // The one-frame floor matters for a damaged length of 0, which doubling alone would never
        // enlarge.
        return oneFrame > length * 2.0 ? oneFrame : juce::jmin (length * 2.0, 1.0);
    }

    // Steps follow the visible length, so a scroll moves the same share of the view at any zoom: a
    // length of 0.32 gives 0.01, or 0.0025 when smooth.
    double stepOf (double length, bool smooth) noexcept
    {
        return smooth ? length / 128.0 : length / 32.0;
    }
}

//==============================================================================
double ActionViewEdit::placeOffset (double offset, double length) noexcept
{
    // Expects a length within 0..1, otherwise the upper limit below could turn negative. An offset
    // of 0.9 with length 0.25 becomes 0.75, so the view ends at the sample's end.
    if (std::isnan (offset) || offset < 0.0)
        return 0.0;

    return juce::jmin (offset, 1.0 - length);
}

bool ActionViewEdit::apply()
{
    auto* z = findZone();

    // Without frames there is no view to move (one frame would be infinitely long).
    if (z == nullptr || z->num_samples <= 0)
        return false;

    const View present { limitFraction (z->view_offset), limitFraction (z->view_length) };
    View next;

    if (! computeView (*z, present, 1.0 / (double) z->num_samples, next))
        return false;

    next.offset = limitFraction (next.offset);
    next.length = limitFraction (next.length);

    // Compared with the stored values, not the cleaned copy, so a damaged stored length of 1.5 is
    // still replaced by 1.0 on a full zoom out. An unchanged view counts as a failed edit.
    if (next.offset == z->view_offset && next.length == z->view_length)
        return false;

    kept = { z->view_offset, z->view_length };
    z->view_offset = next.offset;
    z->view_length = next.length;
    notifyZoneWaveChanged();
    return true;
}

bool ActionViewEdit::revert()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    z->view_offset = limitFraction (kept.offset);

    // An edit that moves only the offset leaves the length as the zone has it now.
    if (changesLengthToo())
        z->view_length = limitFraction (kept.length);

    notifyZoneWaveChanged();
    return true;
}

//==============================================================================
bool ActionViewChange::computeView (const Zone&, View, double oneFrame, View& next) const
{
    if (std::isnan (offset) || std::isnan (length))
        return false;

    next.length = length < oneFrame ? oneFrame : juce::jmin (length, 1.0);
    next.offset = placeOffset (offset, next.length);
    return true;
}

bool ActionZoomIn::computeView (const Zone& z, View present, double oneFrame, View& next) const
{
    // Without a selection the middle stays put: 0.2 to 0.6 becomes 0.3 to 0.5.
    next.length = halved (present.length, oneFrame);
    // With a selection the new view is centred on its start.
    const double offset = selectionLength (z) > 0.0 ? selectionOffset (z) - next.length / 2.0
                                                    : present.offset + next.length / 2.0;
    next.offset = placeOffset (offset, next.length);
    return true;
}

bool ActionZoomInAtPosition::computeView (const Zone&, View present, double oneFrame, View& next) const
{
    next.length = halved (present.length, oneFrame);
    // Position is a fraction of the view, and the frame under it stays there while the length
    // truly halves: offset 0.2, length 0.4 and position 0.75 give offset 0.35, with 0.5 under the
    // position before and after.
    next.offset = placeOffset (present.offset + next.length * limitFraction (position), next.length);
    return true;
}

bool ActionZoomOut::computeView (const Zone& z, View present, double oneFrame, View& next) const
{
    const double around = selectionLength (z) > 0.0 ? limitFraction (selectionOffset (z) + selectionLength (z) / 2.0) : 0.5;
    next.length = doubled (present.length, oneFrame);
    // The growth is split by around, the part before the view being growth times around. At 0.5
    // the middle is kept: 0.4 to 0.6 becomes 0.3 to 0.7.
    next.offset = placeOffset (present.offset - (next.length - present.length) * around, next.length);
    return true;
}

bool ActionZoomOutAtPosition::computeView (const Zone&, View present, double oneFrame, View& next) const
{
    next.length = doubled (present.length, oneFrame);
    // Uses the actual growth, so the frame under the position also holds when the length is capped
    // at 1, unless placeOffset has to move the view back inside the sample.
    next.offset = placeOffset (present.offset - (next.length - present.length) * limitFraction (position), next.length);
    return true;
}

bool ActionZoomOutFull::computeView (const Zone&, View, double, View& next) const
{
    next = { 0.0, 1.0 };
    return true;
}

bool ActionZoomSelection::computeView (const Zone& z, View, double oneFrame, View& next) const
{
    // Also refuses when nothing is selected, since the length is then 0.
    if (selectionLength (z) < oneFrame)
        return false;

    // The selection's own place, kept inside the sample even when a file stored one past its end.
    next.offset = selectionOffset (z);
    next.length = juce::jmin (selectionLength (z), 1.0 - next.offset);
    return true;
}

//==============================================================================
bool ActionScrollToStart::computeView (const Zone&, View present, double, View& next) const
{
    if (present.offset == 0.0 || present.length >= 1.0)
        return false;

    next = { 0.0, present.length };
    return true;
}

bool ActionScrollToEnd::computeView (const Zone&, View present, double, View& next) const
{
    // The exact comparison works because this edit stores the result of the same subtraction.
    if (present.offset == 1.0 - present.length || present.length >= 1.0)
        return false;

    next = { 1.0 - present.length, present.length };
    return true;
}

bool ActionViewForward::computeView (const Zone&, View present, double, View& next) const
{
    // The last step may be shorter: offset 0.675 with length 0.32 goes to 0.68, not 0.685. From
    // there the offset no longer changes, and the edit fails.
    next = { placeOffset (present.offset + stepOf (present.length, smooth), present.length), present.length };
    return next.offset != present.offset;
}

bool ActionViewBackward::computeView (const Zone&, View present, double, View& next) const
{
    // Stops at 0 in the same way, as placeOffset turns a negative offset into 0.
    next = { placeOffset (present.offset - stepOf (present.length, smooth), present.length), present.length };
    return next.offset != present.offset;
}
