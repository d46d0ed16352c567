#include "editing/actions/ClipboardActions.h"
#include "editing/actions/BackgroundEdit.h"
#include "processor/Zorna.h"

//==============================================================================
void KeptClipboard::keep (Zorna& processor)
{
    holding = true;
    valid = processor.hasClipboardData();
    frames = valid ? processor.takeClipboard() : juce::AudioBuffer<float>();
    units = valid ? heldUnitsOf (frames.getNumChannels(), frames.getNumSamples()) : 0;
}

void KeptClipboard::giveBack (Zorna& processor)
{
    if (! holding)
        return;

    // The frames go back into the clipboard; a redo keeps them again from there.
    if (valid)
        processor.restoreClipboard (std::move (frames));
    else
        processor.clearClipboard();

    frames = juce::AudioBuffer<float>();
    holding = false;
}

int KeptClipboard::getUnits() const noexcept
{
    return units;
}

//==============================================================================
bool ActionEditCopy::apply()
{
    auto* target = getZoneWithSelection (true);

    if (target == nullptr)
        return false;

    previous.keep (processor);
    processor.copyToClipboard (target, region.offset, region.length, region.selectMode);
    return true;
}

bool ActionEditCopy::revert()
{
    previous.giveBack (processor);
    return true;
}

//==============================================================================
bool ActionEditCut::prepareEdit (Zone& target, bool)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    region = SampleRegion::fromSelection (target, true);

    if (! region.selected)
        return false;

    plannedChannels = target.num_channels;
    framesBefore = target.num_samples;
    plannedFrames = (juce::int64) framesBefore - region.length;
    return true;
}

bool ActionEditCut::computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress)
{
    const int n = framesBefore, channels = plannedChannels;
    const int off = region.offset, len = region.length, end = off + len;

    // The cut frames of every channel are what undo puts back.
    backup.setSize (channels, len, false, false, true);

    for (int ch = 0; ch < channels; ++ch)
        copyFrames (backup.getWritePointer (ch), source.get_channel_data (ch) + off, len);

    return buildSamples (scratch, source, channels, plannedFrames, [&] (const Zone& from, int ch, float* dest)
    {
        const float* x = from.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, x + end, n - end);
    }, progress);
}

void ActionEditCut::commitEdit (Zone& target)
{
    const int off = region.offset, len = region.length, end = off + len;

    previous.keep (processor);
    processor.copyToClipboard (&target, off, len, region.selectMode);
    markers.save (target);
    takeSamples (target, scratch);
    const int newLength = target.num_samples;

    editCues (target, [&] (int p) { return p < off || p > end; },
                      [&] (int p) { return p > end ? (juce::int64) p - len : (juce::int64) p; }, newLength);

    for (int* point : { &target.loop_start, &target.loop_end })
    {
        if (*point >= end)
            *point -= len;
        else if (*point >= off)
            *point = juce::jmax (0, off - 1);
    }

    selectFrames (target, off, newLength > 0 ? 1 : 0);
}

bool ActionEditCut::revert()
{
    auto* target = getZone();

    if (target == nullptr || ! hasShapeLeftByEdit (*target) || backup.getNumChannels() != target->num_channels
         || backup.getNumSamples() != region.length || region.offset > target->num_samples)
        return false;

    const int n = target->num_samples, off = region.offset, len = region.length;
    Zone rebuilt;

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, backup.getReadPointer (ch), len);
        copyFrames (dest + off + len, x + off, n - off);
    };

    if (! rebuildSamples (rebuilt, *target, target->num_channels, (juce::int64) n + len, fill))
        return false;

    target->take_samples (rebuilt);
    finishUndo (*target);
    previous.giveBack (processor);
    return true;
}

int ActionEditCut::getHeldUnits() const
{
    return heldUnitsOf (backup.getNumChannels(), backup.getNumSamples()) + previous.getUnits();
}

//==============================================================================
const float* ActionEditPaste::getPastedChannel (int ch) const
{
    if (fromPasted)
        return pasted.get_channel_data (ch % pasted.num_channels);

    if (clipCopy.has_samples())
        return clipCopy.get_channel_data (ch % clipCopy.num_channels);

    const auto& clip = processor.getClipboard();
    return clip.getReadPointer (ch % clip.getNumChannels());
}

bool ActionEditPaste::prepareEdit (Zone& target, bool forWorker)
{
    // A redo pastes the frames its first perform pasted; a first perform, the clipboard.
    fromPasted = pasted.has_samples();
    takenWhole = false;

    if (! fromPasted && ! processor.hasClipboardData())
        return false;

    const auto& clip = processor.getClipboard();
    const int c = fromPasted ? pasted.num_samples : clip.getNumSamples();
    const int d = fromPasted ? pasted.num_channels : clip.getNumChannels();
    wasEmpty = target.num_samples <= 0 || ! target.has_samples();

    region = wasEmpty ? SampleRegion {} : SampleRegion::fromSelection (target, true);

    framesBefore = wasEmpty ? 0 : target.num_samples;
    plannedChannels = wasEmpty ? d : target.num_channels;
    plannedFrames = (juce::int64) framesBefore - region.length + c;
    pastedFrames = c;

    // Only the replaced frames are kept for undo: copied when they are a part of
    // the sample, the old buffers themselves when they are all of it.
    replacesWhole = wasEmpty || (region.offset == 0 && region.length == framesBefore);

    if (fromPasted && replacesWhole && pasted.num_channels == plannedChannels)
    {
        // The kept frames are the whole new sample: they go in as they are, not copied.
        scratch.take_samples (pasted);
        takenWhole = true;
        return true;
    }

    // The work on another thread must not read the clipboard, which edits replace.
    if (forWorker && ! fromPasted)
    {
        if (! clipCopy.allocate_samples (d, c, false))
            return false;

        for (int ch = 0; ch < d; ++ch)
            copyFrames (clipCopy.get_channel_data (ch), clip.getReadPointer (ch), c);
    }

    return true;
}

bool ActionEditPaste::computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress)
{
    if (takenWhole)
        return true;

    const int n = framesBefore, channels = plannedChannels, c = pastedFrames;
    const int off = region.offset, len = region.length, end = off + len;

    if (! replacesWhole)
    {
        if (! replaced.allocate_samples (channels, len, false))
            return false;

        for (int ch = 0; ch < channels; ++ch)
            copyFrames (replaced.get_channel_data (ch), source.get_channel_data (ch) + off, len);
    }

    return buildSamples (scratch, source, channels, plannedFrames, [&] (const Zone& from, int ch, float* dest)
    {
        copyFrames (dest + off, getPastedChannel (ch), c);

        if (wasEmpty)
            return;

        const float* x = from.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off + c, x + end, n - end);
    }, progress);
}

void ActionEditPaste::commitEdit (Zone& target)
{
    const int off = region.offset, len = region.length, end = off + len, c = pastedFrames;

    if (replacesWhole)
    {
        takeSamplesKeepingPrevious (target, scratch);
    }
    else
    {
        markers.save (target);
        previousSamples.take_samples (replaced);
        takeSamples (target, scratch);
    }

    // The pasted frames now live in the zone only.
    pasted.free_samples();
    clipCopy.free_samples();
    keptWhole = replacesWhole;
    const int newLength = target.num_samples;

    // The audio after the replaced frames moves by c - len: its markers move
    // with it. Markers inside the replaced frames stay inside the pasted ones.
    // An empty zone's markers only have to fit the new sample.
    const auto move = [&] (int p) -> juce::int64
    {
        if (wasEmpty || p < off)  return p;
        if (p >= end)             return (juce::int64) p + c - len;
        return juce::jmin ((juce::int64) p, (juce::int64) off + c);
    };

    editCues (target, [] (int) { return true; }, move, newLength);
    target.loop_start = regionlimits::limitFrame (move (target.loop_start), 0, newLength - 1);
    target.loop_end = regionlimits::limitFrame (move (target.loop_end), 1, newLength);

    if (target.loop_end < target.loop_start)
        std::swap (target.loop_start, target.loop_end);

    selectFrames (target, off, c);
}

void ActionEditPaste::dropEdit()
{
    // Frames a redo took for itself stay kept for the next one.
    if (takenWhole)
        pasted.take_samples (scratch);

    takenWhole = false;
    clipCopy.free_samples();
    replaced.free_samples();
    ActionLengthChange::dropEdit();
}

bool ActionEditPaste::revert()
{
    auto* target = getZone();

    if (target == nullptr || ! hasShapeLeftByEdit (*target))
        return false;

    if (keptWhole)
    {
        // The zone's buffers are the pasted frames and nothing else: kept, moved, for a redo.
        pasted.take_samples (*target);
        target->take_samples (previousSamples);
        finishUndo (*target);
        return true;
    }

    const int off = region.offset, len = region.length, c = pastedFrames;

    if (previousSamples.num_channels != target->num_channels
         || previousSamples.num_samples != len || (juce::int64) off + c > target->num_samples)
        return false;

    const int n = target->num_samples, channels = target->num_channels;

    // The pasted frames leave the zone here; a redo pastes exactly them again.
    if (! pasted.allocate_samples (channels, c, false))
        return false;

    for (int ch = 0; ch < channels; ++ch)
        copyFrames (pasted.get_channel_data (ch), target->get_channel_data (ch) + off, c);

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, previousSamples.get_channel_data (ch), len);
        copyFrames (dest + off + len, x + off + c, n - off - c);
    };

    Zone rebuilt;

    if (! rebuildSamples (rebuilt, *target, channels, (juce::int64) n - c + len, fill))
    {
        pasted.free_samples();
        return false;
    }

    // The replaced frames are back in the zone; a redo keeps them again.
    target->take_samples (rebuilt);
    previousSamples.free_samples();
    finishUndo (*target);
    return true;
}

int ActionEditPaste::getHeldUnits() const
{
    // Done, the paste holds the replaced frames; undone, the pasted ones. Its
    // weight stays fixed from perform to perform, so it counts the larger.
    const int channels = juce::jmax (previousSamples.num_channels, channelsAfter);
    return juce::jmax (getPreviousSamplesUnits(), heldUnitsOf (channels, pastedFrames));
}

//==============================================================================
SampleRegion ActionEditMixPaste::chooseRegion (Zone& target)
{
    if (! processor.hasClipboardData())
        return {};

    auto mixed = SampleRegion::fromSelection (target, true);
    mixed.length = juce::jmin (mixed.length, processor.getClipboard().getNumSamples());
    mixed.selectMode = 0;     // every channel, whatever the select mode
    return mixed;
}

bool ActionEditMixPaste::prepareEdit (Zone& target, bool forWorker)
{
    if (! ActionWaveChange::prepareEdit (target, forWorker))
        return false;

    // The work on another thread must not read the clipboard, which edits replace.
    if (forWorker && processor.hasClipboardData())
    {
        const auto& clip = processor.getClipboard();
        clipRows.setSize (clip.getNumChannels(), region.length, false, false, true);

        for (int ch = 0; ch < clip.getNumChannels(); ++ch)
            clipRows.copyFrom (ch, 0, clip, ch, 0, region.length);
    }

    return true;
}

void ActionEditMixPaste::commitEdit (Zone& target)
{
    ActionWaveChange::commitEdit (target);
    clipRows.setSize (0, 0);
}

void ActionEditMixPaste::dropEdit()
{
    ActionWaveChange::dropEdit();
    clipRows.setSize (0, 0);
}

void ActionEditMixPaste::processSelection (juce::AudioBuffer<float>& rows)
{
    const auto& clip = clipRows.getNumChannels() > 0 ? clipRows : processor.getClipboard();

    for (int row = 0; row < rows.getNumChannels(); ++row)
        juce::FloatVectorOperations::addWithMultiply (rows.getWritePointer (row),
                                                      clip.getReadPointer (row % clip.getNumChannels()),
                                                      0.5f, rows.getNumSamples());
}
