// The processor's sample clipboard (copy, cut and paste of the sample editor).

#include "processor/Zorna.h"
#include "editing/actions/SampleRegion.h"

// Keeps one block of sample frames for the editor. The valid flag drops before the buffer changes
// and rises again only once new frames are in, so takeClipboard and clearClipboard leave it down.
void Zorna::copyToClipboard (const Zone* zone, int offset, int length, int selectMode)
{
    if (zone == nullptr)
        return;

    auto region = SampleRegion::clipped (*zone, offset, length);
    // Limited before the rows are counted: a mode of 5 becomes 2, and -1 becomes 0.
    region.selectMode = juce::jlimit (0, 2, selectMode);
    const int rows = region.getNumRows (*zone);

    sampleClipboardValid = false;
    // Old contents are neither kept nor cleared and the allocation is reused if large enough, so
    // the loop must fill each row completely.
    sampleClipboard.setSize (rows, region.length, false, false, true);

    for (int row = 0; row < rows; ++row)
        sampleClipboard.copyFrom (row, 0, zone->get_channel_data (region.getChannelOfRow (*zone, row)) + region.offset,
                                  region.length);

    sampleClipboardValid = true;
}

void Zorna::clearClipboard()
{
    sampleClipboardValid = false;
    sampleClipboard.setSize (0, 0);
}

void Zorna::restoreClipboard (const juce::AudioBuffer<float>& kept)
{
    sampleClipboardValid = false;
    sampleClipboard.makeCopyOf (kept);
    sampleClipboardValid = true;
}

void Zorna::restoreClipboard (juce::AudioBuffer<float>&& kept) noexcept
{
    sampleClipboardValid = false;
    sampleClipboard = std::move (kept);
    kept = juce::AudioBuffer<float>();
    sampleClipboardValid = true;
}

juce::AudioBuffer<float> Zorna::takeClipboard() noexcept
{
    sampleClipboardValid = false;
    auto frames = std::move (sampleClipboard);
    sampleClipboard = juce::AudioBuffer<float>();
    return frames;
}

// The flag alone is not enough: restoring an empty buffer also raises it.
bool Zorna::hasClipboardData() const noexcept
{
    return sampleClipboardValid && sampleClipboard.getNumChannels() > 0 && sampleClipboard.getNumSamples() > 0;
}
