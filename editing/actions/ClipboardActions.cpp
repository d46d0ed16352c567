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
bool ActionEditCut::apply()
{
    auto* target = getZoneWithSelection (true);

    if (target == nullptr)
        return false;

    const int n = target->num_samples, channels = target->num_channels;
    const int off = region.offset, len = region.length, end = off + len;
    Zone scratch;

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, x + end, n - end);
    };

    // The cut frames of every channel are what undo puts back.
    const auto keepCutFrames = [&] (const Zone& source)
    {
        backup.setSize (channels, len, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            copyFrames (backup.getWritePointer (ch), source.get_channel_data (ch) + off, len);

        return true;
    };

    target = buildSamples (scratch, channels, n - len, fill, keepCutFrames);

    if (target == nullptr)
    {
        backup.setSize (0, 0);
        return false;
    }

    previous.keep (processor);
    processor.copyToClipboard (target, off, len, region.selectMode);
    markers.save (*target);
    takeSamples (*target, scratch);
    const int newLength = target->num_samples;

    editCues (*target, [&] (int p) { return p < off || p > end; },
                       [&] (int p) { return p > end ? (juce::int64) p - len : (juce::int64) p; }, newLength);

    for (int* point : { &target->loop_start, &target->loop_end })
    {
        if (*point >= end)
            *point -= len;
        else if (*point >= off)
            *point = juce::jmax (0, off - 1);
    }

    selectFrames (*target, off, newLength > 0 ? 1 : 0);
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

bool ActionEditCut::revert()
{
    auto* target = getZone();

    if (target == nullptr || ! hasShapeLeftByEdit (*target) || backup.getNumChannels() != target->num_channels
         || backup.getNumSamples() != region.length || region.offset > target->num_samples)
        return false;

    const int n = target->num_samples, off = region.offset, len = region.length;
    Zone scratch;

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, backup.getReadPointer (ch), len);
        copyFrames (dest + off + len, x + off, n - off);
    };

    target = buildSamples (scratch, target->num_channels, (juce::int64) n + len, fill);

    if (target == nullptr)
        return false;

    target->take_samples (scratch);
    finishUndo (*target);
    previous.giveBack (processor);
    return true;
}

int ActionEditCut::getHeldUnits() const
{
    return heldUnitsOf (backup.getNumChannels(), backup.getNumSamples()) + previous.getUnits();
}

//==============================================================================
bool ActionEditPaste::apply()
{
    auto* target = getZone();

    // A redo pastes the frames its first perform pasted; a first perform, the clipboard.
    const bool redo = pasted.has_samples();

    if (target == nullptr || (! redo && ! processor.hasClipboardData()))
        return false;

    const auto& clip = processor.getClipboard();
    const int c = redo ? pasted.num_samples : clip.getNumSamples();
    const int d = redo ? pasted.num_channels : clip.getNumChannels();
    const auto pastedChannel = [&] (int ch) { return redo ? pasted.get_channel_data (ch % d) : clip.getReadPointer (ch % d); };
    const bool wasEmpty = target->num_samples <= 0 || ! target->has_samples();

    region = wasEmpty ? SampleRegion {} : SampleRegion::fromSelection (*target, true);

    const int n = wasEmpty ? 0 : target->num_samples;
    const int channels = wasEmpty ? d : target->num_channels;
    const int off = region.offset, len = region.length, end = off + len;

    // Only the replaced frames are kept for undo: copied when they are a part of
    // the sample, the old buffers themselves when they are all of it.
    const bool replacesWhole = wasEmpty || (off == 0 && len == n);
    Zone scratch, replaced;

    if (redo && replacesWhole && pasted.num_channels == channels)
    {
        // The kept frames are the whole new sample: they go in as they are, not copied.
        scratch.take_samples (pasted);
    }
    else
    {
        const auto fill = [&] (const Zone& source, int ch, float* dest)
        {
            copyFrames (dest + off, pastedChannel (ch), c);

            if (wasEmpty)
                return;

            const float* x = source.get_channel_data (ch);
            copyFrames (dest, x, off);
            copyFrames (dest + off + c, x + end, n - end);
        };

        const auto keepReplacedFrames = [&] (const Zone& source)
        {
            if (replacesWhole)
                return true;

            if (! replaced.allocate_samples (channels, len, false))
                return false;

            for (int ch = 0; ch < channels; ++ch)
                copyFrames (replaced.get_channel_data (ch), source.get_channel_data (ch) + off, len);

            return true;
        };

        target = buildSamples (scratch, channels, (juce::int64) n - len + c, fill, keepReplacedFrames);

        if (target == nullptr)
            return false;
    }

    if (replacesWhole)
    {
        takeSamplesKeepingPrevious (*target, scratch);
    }
    else
    {
        markers.save (*target);
        previousSamples.take_samples (replaced);
        takeSamples (*target, scratch);
    }

    // The pasted frames now live in the zone only.
    pasted.free_samples();
    keptWhole = replacesWhole;
    pastedFrames = c;
    const int newLength = target->num_samples;

    // The audio after the replaced frames moves by c - len: its markers move
    // with it. Markers inside the replaced frames stay inside the pasted ones.
    // An empty zone's markers only have to fit the new sample.
    const auto move = [&] (int p) -> juce::int64
    {
        if (wasEmpty || p < off)  return p;
        if (p >= end)             return (juce::int64) p + c - len;
        return juce::jmin ((juce::int64) p, (juce::int64) off + c);
    };

    editCues (*target, [] (int) { return true; }, move, newLength);
    target->loop_start = regionlimits::limitFrame (move (target->loop_start), 0, newLength - 1);
    target->loop_end = regionlimits::limitFrame (move (target->loop_end), 1, newLength);

    if (target->loop_end < target->loop_start)
        std::swap (target->loop_start, target->loop_end);

    selectFrames (*target, off, c);
    processor.notifyZoneWaveChanged (program, zone);
    return true;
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
    Zone scratch;

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, previousSamples.get_channel_data (ch), len);
        copyFrames (dest + off + len, x + off + c, n - off - c);
    };

    // The pasted frames leave the zone here; a redo pastes exactly them again.
    const auto keepPastedFrames = [&] (const Zone& source)
    {
        if (! pasted.allocate_samples (channels, c, false))
            return false;

        for (int ch = 0; ch < channels; ++ch)
            copyFrames (pasted.get_channel_data (ch), source.get_channel_data (ch) + off, c);

        return true;
    };

    target = buildSamples (scratch, channels, (juce::int64) n - c + len, fill, keepPastedFrames);

    if (target == nullptr)
    {
        pasted.free_samples();
        return false;
    }

    // The replaced frames are back in the zone; a redo keeps them again.
    target->take_samples (scratch);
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

void ActionEditMixPaste::processSelection (juce::AudioBuffer<float>& rows)
{
    const auto& clip = processor.getClipboard();

    for (int row = 0; row < rows.getNumChannels(); ++row)
        juce::FloatVectorOperations::addWithMultiply (rows.getWritePointer (row),
                                                      clip.getReadPointer (row % clip.getNumChannels()),
                                                      0.5f, rows.getNumSamples());
}
