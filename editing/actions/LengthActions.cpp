/*
 * Three edits that change how many frames a zone has: a trim to the selection, a trim to the
 * audible part and an insertion of silence. prepareEdit refuses a zone without samples and fixes
 * the region and planned size, computeEdit builds the new sample in scratch, and commitEdit moves
 * it into the zone before it adjusts slices, loop points and selection. The silence trim changes
 * only the first step, choosing its own region. Undo of a trim puts the old buffers back, while
 * undo of an insertion rebuilds the sample without the inserted frames.
 */
#include "editing/actions/LengthActions.h"
#include "processor/Zorna.h"

#include <cmath>

//==============================================================================
bool ActionEditTrim::prepareEdit (Zone& target, bool)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    region = SampleRegion::fromSelection (target, false);

    if (! region.selected)
        return false;

    plannedChannels = target.num_channels;
    framesBefore = target.num_samples;
    plannedFrames = region.length;
    return true;
}

bool ActionEditTrim::computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress)
{
    const int off = region.offset, len = region.length;

    return buildSamples (scratch, source, plannedChannels, len, [&] (const Zone& from, int ch, float* dest)
    {
        copyFrames (dest, from.get_channel_data (ch) + off, len);
    }, progress);
}

void ActionEditTrim::commitEdit (Zone& target)
{
    const int off = region.offset, len = region.length, end = off + len;

    // Saves the markers as well, so it has to run before the slices, loop points and selection
    // below are changed.
    takeSamplesKeepingPrevious (target, scratch);

    // Both ends count as inside: with off 100 and len 50, a slice at 150 is kept and moves to 50,
    // the new length, which is the upper limit given here.
    editCues (target, [&] (int p) { return p >= off && p <= end; },
                      [&] (int p) { return (juce::int64) p - off; }, len);

    // With off 100 and len 50, a loop point at 40 goes to 0, one at 120 to 20, and one at 150 or
    // later to 49.
    for (int* point : { &target.loop_start, &target.loop_end })
        *point = *point < off ? 0 : (*point >= end ? len - 1 : *point - off);

    target.view_offset = 0.0;
    target.view_length = 1.0;
    selectFrames (target, 0, len);
}

bool ActionEditTrim::revert()
{
    return givePreviousSamplesBack();
}

int ActionEditTrim::getHeldUnits() const
{
    return getPreviousSamplesUnits();
}

//==============================================================================
bool ActionTrimSilence::prepareEdit (Zone& target, bool forWorker)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    const int n = target.num_samples;
    const auto silent = [] (float x) { return std::abs (x) < silenceThreshold; };
    // Start and end begin at the opposite extremes, so the first audible channel replaces both
    // through jmin and jmax.
    int start = n - 1, end = 0;
    bool audible = false;

    for (int ch = 0; ch < target.num_channels; ++ch)
    {
        const float* x = target.get_channel_data (ch);
        int a = 0;

        // Stops at the last frame at the latest, so x[a] can be read afterwards even when the
        // whole channel is silent.
        while (a < n - 1 && silent (x[a]))
            ++a;

        // A silent channel says nothing about where the audible part ends.
        if (silent (x[a]))
            continue;

        int b = n - 1;

        // Frame a is known to be audible, so this search ends there at the latest.
        while (b > a && silent (x[b]))
            --b;

        // The range covers every audible channel: 100 to 400 in one and 50 to 300 in another give
        // 50 to 400, which is 351 frames.
        start = juce::jmin (start, a);
        end = juce::jmax (end, b);
        audible = true;
    }

    const auto setSelection = [&]
    {
        target.select_mode = 0;
        target.select_offset = regionlimits::fractionOf (start, n);
        // The last audible frame is kept: start .. end inclusive.
        target.select_length = audible ? regionlimits::fractionOf ((juce::int64) end - start + 1, n) : 0.0;
    };

    // Nothing audible: the empty selection stays, showing it, and nothing is trimmed.
    if (! audible)
    {
        // Here start is still n - 1, so the empty selection sits at the last frame.
        setSelection();
        return false;
    }

    // The trim takes its frames from that selection the way a trim to a selection
    // does; the zone keeps its own until the commit, so that undo gives it back.
    ZoneMarkers before;
    before.save (target);
    setSelection();
    // The base method reads the region from the zone's selection, so that must be set before the
    // call; it is put back whether or not the call succeeds.
    const bool prepared = ActionEditTrim::prepareEdit (target, forWorker);
    target.select_mode = before.select_mode;
    target.select_offset = before.select_offset;
    target.select_length = before.select_length;
    return prepared;
}

//==============================================================================
bool ActionInsertSilence::prepareEdit (Zone& target, bool)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    region = SampleRegion::fromSelection (target, false);

    if (! region.selected)
        return false;

    const auto count = regionlimits::framesForSeconds (seconds, target.sample_rate);

    // The sum is made in 64 bits, so a long silence is refused here instead of overflowing an int.
    if (count < 0 || (juce::int64) target.num_samples + count > Zone::maxFrames)
        return false;

    plannedChannels = target.num_channels;
    framesBefore = target.num_samples;
    plannedFrames = (juce::int64) framesBefore + count;
    return true;
}

bool ActionInsertSilence::computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress)
{
    const int n = framesBefore, off = region.offset;
    const auto count = plannedFrames - n;

    return buildSamples (scratch, source, plannedChannels, plannedFrames, [&] (const Zone& from, int ch, float* dest)
    {
        const float* x = from.get_channel_data (ch);
        // With n 1000, off 200 and count 50, source frames 0 to 199 stay, 200 to 249 become zero,
        // and source frames 200 to 999 land at 250 to 1049.
        copyFrames (dest, x, off);
        std::fill (dest + off, dest + off + count, 0.0f);
        copyFrames (dest + off + count, x + off, n - off);
    }, progress);
}

void ActionInsertSilence::commitEdit (Zone& target)
{
    const int off = region.offset;
    const auto count = plannedFrames - framesBefore;

    markers.save (target);
    takeSamples (target, scratch);
    // Kept apart from region and plannedFrames, which a later prepareEdit writes again; revert
    // relies on these two.
    insertOffset = off;
    insertCount = (int) count;
    const int newLength = target.num_samples;

    // A marker exactly at the insertion point moves too, staying on the audio it marked: with off
    // 200 and count 50, 199 stays and 200 becomes 250.
    const auto move = [&] (int p) { return p >= off ? (juce::int64) p + count : (juce::int64) p; };
    editCues (target, [] (int) { return true; }, move, newLength);

    for (int* point : { &target.loop_start, &target.loop_end })
        if (*point >= off)
            *point = regionlimits::limitFrame (move (*point), 0, newLength);

    selectFrames (target, off, count);
}

bool ActionInsertSilence::revert()
{
    auto* target = getZone();

    // The inserted frames are taken out where this edit put them, by the kept
    // offset and count, not recomputed from fields that may have changed.
    if (target == nullptr || ! hasShapeLeftByEdit (*target)
         || (juce::int64) insertOffset + insertCount > target->num_samples)
        return false;

    const int n = target->num_samples, off = insertOffset, count = insertCount;
    Zone rebuilt;

    const auto fill = [&] (const Zone& source, int ch, float* dest)
    {
        const float* x = source.get_channel_data (ch);
        copyFrames (dest, x, off);
        copyFrames (dest + off, x + off + count, n - off - count);
    };

    // The shorter sample is built in a separate zone, so a failure here leaves the target as it
    // was.
    if (! rebuildSamples (rebuilt, *target, target->num_channels, (juce::int64) n - count, fill))
        return false;

    target->take_samples (rebuilt);
    finishUndo (*target);
    return true;
}
