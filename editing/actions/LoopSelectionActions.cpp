/*
 * Applies and undoes edits of a zone's loop points and selection. Each loop edit looks up its
 * zone, turns away one without frames and hands a small setter to editLoop, which snapshots the
 * loop, runs the setter, orders the points and notifies only if something differs. The shared
 * revert writes the snapshot back, limited to the frames the zone has by then. The selection edit
 * follows the same steps on fields of its own.
 */
#include "editing/actions/LoopSelectionActions.h"
#include "editing/actions/SampleRegion.h"
#include "processor/Zorna.h"

using regionlimits::limitFraction;

namespace
{
    // The end is exclusive, so 1 is the smallest that leaves a frame in the loop: with n = 100, -5
    // gives 1, 40 stays 40 and 250 gives 100.
    int loopEndFrom (int position, int n) noexcept
    {
        return position <= 0 ? 1 : juce::jmin (position, n);
    }
}

//==============================================================================
template <typename SetPoints>
bool ActionGenericLoop::editLoop (Zone& z, SetPoints&& set)
{
    // Held in locals until the edit proves to be a change, so a perform without effect leaves the
    // kept fields alone.
    const int start = z.loop_start, end = z.loop_end, mode = z.loop_mode;

    // The mode counts as a change too: setting the same points on a one-shot zone is still an
    // edit.
    if (z.loop_mode == (int) LoopMode::OneShot)
        z.loop_mode = (int) LoopMode::Forward;

    set (z);
    z.clamp_loop();

    if (z.loop_start == start && z.loop_end == end && z.loop_mode == mode)
        return false;

    keptStart = start;
    keptEnd = end;
    keptMode = mode;
    notifyZoneChanged();
    return true;
}

bool ActionGenericLoop::revert()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    // The zone may have become shorter: a kept start of 900 in a zone of 500 frames becomes 499,
    // and in an empty zone 0.
    const int n = z->num_samples;
    z->loop_mode = juce::jlimit (0, numLoopModes - 1, keptMode);
    z->loop_start = juce::jlimit (0, juce::jmax (0, n - 1), keptStart);
    z->loop_end = loopEndFrom (keptEnd, n);
    z->clamp_loop();
    notifyZoneChanged();
    return true;
}

bool ActionSetLoopStart::apply()
{
    auto* z = findZone();

    // Without frames there is no loop to set (0..n-1 would be empty).
    if (z == nullptr || z->num_samples <= 0)
        return false;

    return editLoop (*z, [this] (Zone& zone) { zone.loop_start = juce::jlimit (0, zone.num_samples - 1, position); });
}

bool ActionSetLoopEnd::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0)
        return false;

    return editLoop (*z, [this] (Zone& zone) { zone.loop_end = loopEndFrom (position, zone.num_samples); });
}

bool ActionLoopSelection::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0)
        return false;

    const auto region = SampleRegion::fromSelection (*z, false);

    if (! region.selected || region.isEmpty())
        return false;

    regionOffset = region.offset;
    regionLength = region.length;
    regionMode = region.selectMode;

    return editLoop (*z, [this] (Zone& zone)
    {
        zone.loop_start = juce::jlimit (0, zone.num_samples - 1, regionOffset);
        // Offset 100 and length 50 loop frames 100 to 149, with the end at 150.
        zone.loop_end = loopEndFrom (regionOffset + regionLength, zone.num_samples);
    });
}

//==============================================================================
bool ActionEditSelect::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0)
        return false;

    const double newOffset = limitFraction (offset);
    // The selection ends inside the sample, whatever the caller passed.
    const double newLength = juce::jmin (limitFraction (length), 1.0 - newOffset);
    const int newMode = juce::jlimit (0, 2, mode);

    // Compared after limiting: asking for offset 0.75 and length 0.5 when the zone already has
    // 0.75 and 0.25 is no edit.
    if (newMode == z->select_mode && newOffset == z->select_offset && newLength == z->select_length)
        return false;

    keptOffset = z->select_offset;
    keptLength = z->select_length;
    keptMode = z->select_mode;
    z->select_mode = newMode;
    z->select_offset = newOffset;
    z->select_length = newLength;
    notifyZoneWaveChanged();
    return true;
}

bool ActionEditSelect::revert()
{
    auto* z = findZone();

    if (z == nullptr)
        return false;

    z->select_mode = juce::jlimit (0, 2, keptMode);
    z->select_offset = limitFraction (keptOffset);
    z->select_length = limitFraction (keptLength);
    notifyZoneWaveChanged();
    return true;
}
