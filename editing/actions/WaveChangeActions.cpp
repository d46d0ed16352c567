/*
 * Edits a region of one zone's samples in place and makes undo and redo by swapping a single
 * buffer with the zone. A first perform goes through prepareEdit, which fixes region and fills
 * backup, then computeEdit, which changes backup alone, then commitEdit, which swaps it in. After
 * an undo holdsEditedRows is set, and apply takes the short way through redoFromRows. Concrete
 * edits plug in by overriding the region choice, the copy, the processing or the marker hooks,
 * while the swap itself is shared.
 */
#include "editing/actions/WaveChangeActions.h"
#include "processor/Zorna.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

ActionWaveChange::ActionWaveChange (Zorna& p, int programIndex, int zoneIndex)
    : ActionBase (p), program (programIndex), zone (zoneIndex), backup (1, 1)
{
}

Zone* ActionWaveChange::getZone() const
{
    auto* record = processor.getProgramRecord (program);
    return record != nullptr ? record->get_zone (zone) : nullptr;
}

Zone* ActionWaveChange::getZoneWithSelection (bool wholeIfNone)
{
    auto* target = getZone();

    if (target == nullptr || target->num_samples <= 0 || ! target->has_samples())
        return nullptr;

    region = SampleRegion::fromSelection (*target, wholeIfNone);
    return region.selected ? target : nullptr;
}

SampleRegion ActionWaveChange::chooseRegion (Zone& target)
{
    return SampleRegion::fromSelection (target, true);
}

void ActionWaveChange::stage (std::function<void (bool)> ready)
{
    // After an undo backup already holds the result, so no zone is passed on for computing and
    // apply takes the redo path.
    staged.stage (processor, getTitle(), holdsEditedRows ? nullptr : getZone(), *this, std::move (ready));
}

bool ActionWaveChange::apply()
{
    if (holdsEditedRows)
        return redoFromRows();

    return staged.finishAndCommit (processor, program, zone, getZone(), *this);
}

bool ActionWaveChange::prepareEdit (Zone& target, bool)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    region = chooseRegion (target);

    if (region.isEmpty() && ! acceptsEmptyRegion())
        return false;

    // An accepted empty region gets no rows, so the copy, edit and swap loops pass over nothing
    // while afterPerform can still move markers.
    const int rows = region.isEmpty() ? 0 : region.getNumRows (target);

    // The region is copied here, before any progress window opens: the rows are
    // all the work reads, so a zone replaced while the window is open is never read.
    try
    {
        // Old contents are neither kept nor cleared, so copyRegion has to fill every frame of
        // every row.
        backup.setSize (rows, region.length, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
        backup.setSize (0, 0);
        return false;
    }

    copyRegion (backup, target);
    return true;
}

juce::int64 ActionWaveChange::getEditSize() const
{
    // Widened before multiplying: 8 channels of 300,000,000 frames make 2,400,000,000 samples,
    // more than an int holds.
    return (juce::int64) backup.getNumChannels() * backup.getNumSamples();
}

bool ActionWaveChange::computeEdit (const Zone&, juce::ThreadWithProgressWindow*)
{
    processSelection (backup);
    return true;
}

void ActionWaveChange::commitEdit (Zone& target)
{
    exchangeWithZone (target);
    afterPerform (target);
}

void ActionWaveChange::dropEdit()
{
    backup.setSize (0, 0);
}

bool ActionWaveChange::redoFromRows()
{
    auto* target = getZone();

    // The rows hold the edit as its first perform made it; they go back where they came from.
    if (target == nullptr || backup.getNumSamples() != region.length || ! region.fits (*target, backup.getNumChannels()))
        return false;

    exchangeWithZone (*target);
    afterPerform (*target);
    // Cleared only once the swap is done: a failed check above leaves rows and flag unchanged,
    // still agreeing with each other.
    holdsEditedRows = false;
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

bool ActionWaveChange::revert()
{
    auto* target = getZone();
    const int rows = backup.getNumChannels();

    // The zone may have been replaced since: write only where the kept frames still fit.
    if (target == nullptr || backup.getNumSamples() != region.length || ! region.fits (*target, rows))
        return false;

    exchangeWithZone (*target);
    afterUndo (*target);
    holdsEditedRows = true;
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

int ActionWaveChange::getHeldUnits() const
{
    // Counts thousands of samples: 2 channels of 441,000 frames give 882, and fewer than 1000
    // samples give 0.
    return (int) juce::jmin ((juce::int64) INT_MAX - 10, (juce::int64) backup.getNumChannels() * backup.getNumSamples() / 1000);
}

void ActionWaveChange::exchangeWithZone (Zone& target)
{
    for (int row = 0; row < backup.getNumChannels(); ++row)
    {
        float* frames = target.get_channel_data (region.getChannelOfRow (target, row)) + region.offset;
        float* kept = backup.getWritePointer (row);
        std::swap_ranges (kept, kept + region.length, frames);
    }

    target.samples_rewritten();
}

void ActionWaveChange::copyRegion (juce::AudioBuffer<float>& rows, const Zone& source)
{
    for (int row = 0; row < rows.getNumChannels(); ++row)
        std::memcpy (rows.getWritePointer (row),
                     source.get_channel_data (region.getChannelOfRow (source, row)) + region.offset,
                     sizeof (float) * (size_t) region.length);
}

void ActionWaveChange::processSelection (juce::AudioBuffer<float>& rows)
{
    for (int row = 0; row < rows.getNumChannels(); ++row)
        processChannel (rows.getWritePointer (row), rows.getNumSamples());
}

//==============================================================================
void channeledits::reverse (float* samples, int count) noexcept
{
    std::reverse (samples, samples + count);
}

void channeledits::invert (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = -samples[i];
}

void channeledits::normalise (float* samples, int count) noexcept
{
    float peak = 0.0f;

    // std::max keeps peak when the sample is NaN, so such samples do not count; an infinite sample
    // makes the peak infinite, and the channel is then left alone below.
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    // A silent channel has no gain that would normalise it: leave it as it is.
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return;

    const float gain = 1.0f / peak;

    for (int i = 0; i < count; ++i)
        samples[i] *= gain;
}

void channeledits::removeDC (float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    float sum = 0.0f;

    for (int i = 0; i < count; ++i)
        sum += samples[i];

    const float mean = sum / (float) count;

    for (int i = 0; i < count; ++i)
        samples[i] -= mean;
}

void channeledits::mute (float* samples, int count) noexcept
{
    std::fill (samples, samples + count, 0.0f);
}

//==============================================================================
FadeCurve FadeCurve::make (double shape, int frames, bool in) noexcept
{
    FadeCurve curve;
    const double n = frames < 1 ? 1.0 : (double) frames;
    const float s = (float) shape;
    // Mirrored for a fade-out, so that within the limits shape is the gain halfway in both
    // directions. The limits keep m finite and above zero: q 0.025 gives m = 39, q 0.975 about
    // 0.026.
    const double q = juce::jlimit (0.025, 0.975, (double) (in ? s : 1.0f - s));
    curve.fadeIn = in;

    // One frame at the straight line's shape: no level to fade through.
    if (frames == 1 && s == 0.5f)
    {
        curve.silent = true;
        return curve;
    }

    // Near 0.5 m approaches 1 and the curve's formula approaches 0 / 0, so the straight line takes
    // over.
    if (q > 0.499999 && q < 0.500001)
    {
        curve.lineStep = 1.0 / n;
        return curve;
    }

    // With q = 0.2 and 4 frames, m is 4 and the step 0.5: frame 2 of a fade-in gets (4 - 1) / 15 =
    // 0.2, which is q, and frame 4 gets 15 / 15 = 1.
    curve.m = (1.0 - q) / q;
    curve.exponentStep = 2.0 / n;
    return curve;
}

float FadeCurve::gainAt (int k) const noexcept
{
    if (silent)
        return 0.0f;

    double rising;

    if (lineStep > 0.0)
        rising = (double) k * lineStep;
    else
        rising = (std::pow (m, (double) k * exponentStep) - 1.0) / (m * m - 1.0);

    // A fade-out falls as 1 minus the rising curve: (m^2 - m^(2k/N)) / (m^2 - 1).
    const double gain = fadeIn ? rising : 1.0 - rising;
    return (float) juce::jlimit (0.0, 1.0, gain);
}

void ActionFadeIn::processChannel (float* samples, int count)
{
    const auto curve = FadeCurve::make (shape, count, true);

    for (int i = 0; i < count; ++i)
    {
        // Frames count from 1, so a straight fade over 4 frames gives 0.25, 0.5, 0.75 and 1.
        const float y = curve.gainAt (i + 1);
        samples[i] *= y;

        // Full level: the rest of the region stays as it is.
        if (y >= 0.9995f)
            break;
    }
}

void ActionFadeOut::processChannel (float* samples, int count)
{
    const auto curve = FadeCurve::make (shape, count, false);

    for (int i = 0; i < count; ++i)
    {
        const float y = curve.gainAt (i + 1);

        // Silence reached: this frame and the rest of the region become 0.
        if (y <= 1.0e-12f)
        {
            std::fill (samples + i, samples + count, 0.0f);
            break;
        }

        samples[i] *= y;
    }
}

//==============================================================================
void ActionSwapChannels::processSelection (juce::AudioBuffer<float>& rows)
{
    // One row: a mono zone, or a select mode naming one channel.
    if (rows.getNumChannels() < 2)
        return;

    // The frames themselves must move, because exchangeWithZone returns a row to the channel it
    // was read from.
    float* first = rows.getWritePointer (0);
    std::swap_ranges (first, first + rows.getNumSamples(), rows.getWritePointer (1));
}

//==============================================================================
SampleRegion ActionBurnCrosssfade::chooseRegion (Zone& target)
{
    crossfadeLength = 0;

    if (target.loop_mode != (int) LoopMode::Crossfade)
        return {};

    // Kept for afterPerform, which moves the loop start by it. With loop end 1000 and length 100
    // the region asked for below starts at 900 and spans 201 frames, 900 to 1100.
    crossfadeLength = target.get_loop_crossfade_length();

    if (crossfadeLength < 1)
        return {};

    // Only loop end - L .. loop end + L change; those inside the sample are kept.
    return SampleRegion::clipped (target, (juce::int64) target.loop_end - crossfadeLength,
                                  2 * (juce::int64) crossfadeLength + 1);
}

// The rows are complete after this call, as the inherited processChannel does nothing; the swap
// then brings the unblended frames into backup for undo.
void ActionBurnCrosssfade::copyRegion (juce::AudioBuffer<float>& rows, const Zone& source)
{
    // The blend reads around the loop, outside the region: it is made here, from the zone itself.
    if (rows.getNumChannels() > 0 && rows.getNumSamples() > 0)
        source.render_loop_crossfade (region.offset, region.length, rows.getArrayOfWritePointers());
}

void ActionBurnCrosssfade::afterPerform (Zone& target)
{
    // Tests the mode, not the region: a crossfade loop of length 0 has an empty region but still
    // becomes a forward loop, its start unmoved. On a redo afterUndo has restored the mode, so
    // this holds again.
    burned = target.loop_mode == (int) LoopMode::Crossfade;

    if (! burned)
        return;

    // Must be saved before the start moves; a start of 200 with length 100 becomes 300 below,
    // limited to the last frame.
    savedLoopStart = target.loop_start;
    target.loop_mode = (int) LoopMode::Forward;
    target.loop_start = regionlimits::limitFrame ((juce::int64) target.loop_start + crossfadeLength, 0, target.num_samples - 1);
}

void ActionBurnCrosssfade::afterUndo (Zone& target)
{
    if (! burned)
        return;

    target.loop_mode = (int) LoopMode::Crossfade;
    // Limited again, as the zone may by now hold a shorter sample.
    target.loop_start = regionlimits::limitFrame (savedLoopStart, 0, target.num_samples - 1);
}
