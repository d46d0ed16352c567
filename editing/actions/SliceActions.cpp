/*
 * Changes a zone's slice list so that one shared revert can undo each edit. Every apply finds the
 * zone, refuses what it cannot do, calls keepSlices, and only then writes and notifies; a refused
 * edit therefore leaves both the zone and the kept fields alone. The two edits at the selection
 * get this order from editAtSelection and supply just the change itself. Edits that alter the
 * count finish with one of the two key rules.
 */
#include "editing/actions/SliceActions.h"
#include "editing/actions/SampleRegion.h"
#include "processor/Zorna.h"

#include <algorithm>

// Copies the whole array whatever num_cues says, so entries past the count come back too and a
// damaged count cannot misdirect the copy.
void ActionGenericSlice::keepSlices (const Zone& z) noexcept
{
    std::copy (std::begin (z.cue_pos), std::end (z.cue_pos), std::begin (keptPositions));
    keptCount = z.num_cues;
    keptKeyCents = z.midi_keycents;
    keptLoopMode = z.loop_mode;
}

bool ActionGenericSlice::revert()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    std::copy (std::begin (keptPositions), std::end (keptPositions), std::begin (z->cue_pos));
    z->num_cues = keptCount;
    z->midi_keycents = keptKeyCents;
    z->loop_mode = keptLoopMode;
    // The sample may have been replaced outside the history since: positions stay inside it.
    z->clamp_cues();
    notifyZoneChanged();
    return true;
}

bool ActionGenericSlice::editAtSelection (const std::function<void (Zone&, const SampleRegion&)>& edit)
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    const auto region = SampleRegion::fromSelection (*z, false);

    if (! region.selected)
        return false;

    // Must come before the edit, or revert would write back the edited list.
    keepSlices (*z);
    edit (*z, region);
    notifyZoneChanged();
    return true;
}

// Going from two slices to one turns keycents 0 into 100, while a value such as 50 stays as it is.
void ActionGenericSlice::applyKeyRule (Zone& z) noexcept
{
    if (z.num_cues > 1)
        z.midi_keycents = 0;
    else if (z.midi_keycents == 0)
        z.midi_keycents = 100;
}

// A zone with keycents 0 that receives its first slice stays at 0; the whole rule would set it to
// 100.
void ActionGenericSlice::applyKeyRuleForInsertion (Zone& z) noexcept
{
    if (z.num_cues > 1)
        z.midi_keycents = 0;
}

//==============================================================================
bool ActionSliceSetPosition::apply()
{
    auto* z = findZone();

    // Compared unsigned: a negative index must never address the list.
    if (z == nullptr || z->num_samples <= 0 || (unsigned) slice >= (unsigned) juce::jlimit (0, Zone::maxCues, z->num_cues))
        return false;

    keepSlices (*z);
    // The frame just past the end is allowed: with 1000 frames, 1200 becomes 1000. The count stays
    // the same, so no key rule follows.
    z->cue_pos[slice] = juce::jlimit (0, z->num_samples, position);
    z->clamp_cues();
    notifyZoneChanged();
    return true;
}

bool ActionSliceInsertAt::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0)
        return false;

    keepSlices (*z);
    z->insert_cue (position);
    applyKeyRuleForInsertion (*z);
    notifyZoneChanged();
    return true;
}

bool ActionSliceInsertAtSelection::apply()
{
    return editAtSelection ([] (Zone& z, const SampleRegion& region)
    {
        z.insert_cue (region.offset);
        applyKeyRuleForInsertion (z);
    });
}

bool ActionSliceRemove::apply()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    // The stored count may be damaged; limited, it bounds the index check and the shifting below.
    const int count = juce::jlimit (0, Zone::maxCues, z->num_cues);

    if ((unsigned) slice >= (unsigned) count)
        return false;

    keepSlices (*z);
    const int n = juce::jmax (0, z->num_samples);

    // Closes the gap: removing slice 1 from 0, 100, 200, 300 gives 0, 200, 300, and the freed last
    // entry is zeroed. Without samples n is 0, so the shifted positions become 0.
    for (int i = slice; i < count - 1; ++i)
        z->cue_pos[i] = juce::jlimit (0, n, z->cue_pos[i + 1]);

    z->cue_pos[count - 1] = 0;
    z->num_cues = count - 1;
    applyKeyRule (*z);
    notifyZoneChanged();
    return true;
}

bool ActionSliceRemoveFromSelection::apply()
{
    return editAtSelection ([] (Zone& z, const SampleRegion& region)
    {
        // The frame just after the selection goes too.
        z.remove_cues (region.offset, region.offset + region.length, false);
        applyKeyRule (z);
    });
}

bool ActionSliceRemoveAll::apply()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    keepSlices (*z);
    std::fill (std::begin (z->cue_pos), std::end (z->cue_pos), 0);
    z->num_cues = 0;
    applyKeyRule (*z);
    notifyZoneChanged();
    return true;
}

bool ActionSliceFixed::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0)
        return false;

    keepSlices (*z);
    std::fill (std::begin (z->cue_pos), std::end (z->cue_pos), 0);

    const int ticks = z->mp_num_ticks;
    const int count = juce::jlimit (0, Zone::maxCues, ticks);

    if (count > 0)
    {
        // Divides by the unlimited tick count, which is above 0 here. With 1000 frames and 3 ticks
        // the step is 333 and the slices start at 0, 333 and 666. More ticks than frames give step
        // 0, so every slice lands on frame 0.
        const int step = z->num_samples / ticks;

        for (int j = 0; j < count; ++j)
            z->cue_pos[j] = (int) juce::jlimit ((juce::int64) 0, (juce::int64) z->num_samples, (juce::int64) step * j);
    }

    // With zero or negative ticks the list ends up empty, and the key rule then gives tracking
    // back if it was 0.
    z->num_cues = count;
    applyKeyRule (*z);
    notifyZoneChanged();
    return true;
}
