/*
 * Carries a zone's markers across an undoable edit: save copies them out, restore writes them back
 * within their limits, and selectFrames turns a selection in frames into the fractions a zone
 * stores.
 */
#include "editing/actions/ZoneMarkers.h"
#include "editing/actions/SampleRegion.h"

#include <algorithm>

void ZoneMarkers::save (const Zone& zone) noexcept
{
    view_offset = zone.view_offset;
    view_length = zone.view_length;
    select_offset = zone.select_offset;
    select_length = zone.select_length;
    select_mode = zone.select_mode;
    loop_start = zone.loop_start;
    loop_end = zone.loop_end;
    num_cues = juce::jlimit (0, Zone::maxCues, zone.num_cues);
    // The whole array is copied, not just the first num_cues entries, so positions beyond the
    // count survive an undo too.
    std::copy (zone.cue_pos, zone.cue_pos + Zone::maxCues, cue_pos);
}

void ZoneMarkers::restore (Zone& zone) const noexcept
{
    using regionlimits::limitFraction;

    zone.view_offset = limitFraction (view_offset);
    zone.view_length = limitFraction (view_length);
    zone.select_offset = limitFraction (select_offset);
    zone.select_length = limitFraction (select_length);
    zone.select_mode = juce::jlimit (0, 2, select_mode);
    zone.loop_start = loop_start;
    zone.loop_end = loop_end;
    zone.num_cues = juce::jlimit (0, Zone::maxCues, num_cues);
    std::copy (cue_pos, cue_pos + Zone::maxCues, zone.cue_pos);
}

void selectFrames (Zone& zone, juce::int64 offset, juce::int64 length) noexcept
{
    // A zone without samples, or with a negative count, is treated as having 0 frames.
    const juce::int64 n = zone.has_samples() ? juce::jmax (0, zone.num_samples) : 0;
    zone.select_offset = regionlimits::fractionOf (offset, n);
    zone.select_length = regionlimits::fractionOf (length, n);
}
