/*
 * Shared steps for edits that change a sample's length: building the new frames in a scratch zone,
 * moving them into the target, and undoing that. Taking samples records the resulting channel and
 * frame counts, and undo goes ahead only while the zone still has that shape. Markers are saved
 * before an edit changes them and restored once the old samples are back.
 */
#include "editing/actions/LengthChange.h"
#include "editing/actions/BackgroundEdit.h"
#include "processor/Zorna.h"

#include <climits>
#include <cstring>

void copyFrames (float* destination, const float* source, juce::int64 count) noexcept
{
    // A count of zero or less copies nothing, so callers can pass an empty head or tail unchecked.
    // The two ranges must not overlap, as memcpy requires.
    if (count > 0)
        std::memcpy (destination, source, sizeof (float) * (size_t) count);
}

int heldUnitsOf (juce::int64 channels, juce::int64 frames) noexcept
{
    // One unit is 1000 sample values, rounded down: 2 channels of 44100 frames give 88. The cap at
    // half of INT_MAX lets two results be added without overflow.
    return (int) juce::jmin ((juce::int64) INT_MAX / 2, channels * frames / 1000);
}

bool ActionLengthChange::buildSamples (Zone& scratch, const Zone& source, int channels, juce::int64 frames,
                                       const ChannelFill& fill, juce::ThreadWithProgressWindow* progress)
{
    // The range is checked before the cast to int, which could otherwise cut off a large count.
    if (frames < 0 || frames > Zone::maxFrames || ! scratch.allocate_samples (channels, (int) frames, false))
        return false;

    for (int ch = 0; ch < channels; ++ch)
    {
        // An editor closed under the window: the result would be dropped anyway.
        if (progress != nullptr && progress->threadShouldExit())
            return false;

        fill (source, ch, scratch.get_channel_data (ch));
    }

    return true;
}

bool ActionLengthChange::rebuildSamples (Zone& scratch, const Zone& target, int channels, juce::int64 frames, const ChannelFill& fill)
{
    // The progress window is not passed on, so this build does not stop between channels.
    return editing::runEditWork (target, [&] (const Zone& source, juce::ThreadWithProgressWindow*)
    {
        return buildSamples (scratch, source, channels, frames, fill);
    });
}

void ActionLengthChange::dropEdit()
{
    ActionWaveChange::dropEdit();
    scratch.free_samples();
}

void ActionLengthChange::takeSamples (Zone& target, Zone& scratch)
{
    target.take_samples (scratch);
    channelsAfter = target.num_channels;
    framesAfter = target.num_samples;
}

bool ActionLengthChange::hasShapeLeftByEdit (const Zone& target) const noexcept
{
    // Only the shape is compared, not the frames themselves.
    return target.has_samples() && target.num_channels == channelsAfter && target.num_samples == framesAfter;
}

void ActionLengthChange::finishUndo (Zone& target)
{
    markers.restore (target);
    processor.notifyZoneWaveChanged (program, zone);
}

void ActionLengthChange::takeSamplesKeepingPrevious (Zone& target, Zone& scratch)
{
    markers.save (target);
    // The old buffers must move out before takeSamples puts the new ones in.
    previousSamples.take_samples (target);
    takeSamples (target, scratch);
}

bool ActionLengthChange::givePreviousSamplesBack()
{
    auto* target = getZone();

    if (target == nullptr || ! hasShapeLeftByEdit (*target))
        return false;

    target->take_samples (previousSamples);
    finishUndo (*target);
    return true;
}

int ActionLengthChange::getPreviousSamplesUnits() const noexcept
{
    return heldUnitsOf (previousSamples.num_channels, previousSamples.num_samples);
}

void ActionLengthChange::editCues (Zone& target, const std::function<bool (int)>& keep,
                                   const std::function<juce::int64 (int)>& move, int frames)
{
    // Limited to the array's size, so a count out of range cannot index past cue_pos.
    const int count = juce::jlimit (0, Zone::maxCues, target.num_cues);
    int kept = 0;

    // Compacts in place: kept never passes i, so no unread slice is overwritten. Cutting frames 50
    // to 70 from slices 10, 60 and 90 leaves 10 and 70.
    for (int i = 0; i < count; ++i)
        if (keep (target.cue_pos[i]))
            target.cue_pos[kept++] = regionlimits::limitFrame (move (target.cue_pos[i]), 0, frames);

    target.num_cues = kept;
}
