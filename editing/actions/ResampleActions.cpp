#include "editing/actions/ResampleActions.h"
#include "editing/actions/SampleRegion.h"
#include "processor/Zorna.h"
#include "engine/records/ZoneFields.h"
#include "tarn/SincResampler.h"

#include <climits>
#include <cmath>

double ActionResampleZone::roundRate (double rate) noexcept
{
    return std::nearbyint (rate);
}

Zone* ActionResampleZone::getZone() const
{
    auto* record = getProgram();
    return record != nullptr ? record->get_zone (zone) : nullptr;
}

void ActionResampleZone::stage (std::function<void (bool)> ready)
{
    staged.stage (processor, "Resampling", getZone(), *this, std::move (ready));
}

bool ActionResampleZone::apply()
{
    return staged.finishAndCommit (processor, program, zone, getZone(), *this);
}

bool ActionResampleZone::prepareEdit (Zone& target, bool)
{
    if (target.num_samples <= 0 || ! target.has_samples())
        return false;

    // The new rate must be one a zone can hold; the old one comes from the zone.
    const auto* rateField = ZoneFields::find (&ZoneSettings::sample_rate);
    rate = roundRate (newRate);
    oldRate = target.sample_rate;

    if (! (rate >= rateField->minimum && rate <= rateField->maximum) || oldRate < 1 || rate == (double) oldRate)
        return false;

    factor = rate / (double) oldRate;
    const double frames = std::nearbyint ((double) target.num_samples * factor) + 1.0;

    // Too short to be worth a conversion, or too long for a zone.
    if (frames < 64.0 || frames > (double) Zone::maxFrames || (double) target.num_channels * frames > (double) Zone::maxTotalFrames)
        return false;

    plannedChannels = target.num_channels;
    plannedFrames = (int) frames;
    return true;
}

bool ActionResampleZone::computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress)
{
    if (! converted.allocate_samples (plannedChannels, plannedFrames, false))
        return false;

    tarn::SincResampler resampler (oldRate, (std::int64_t) rate);

    for (int ch = 0; ch < plannedChannels; ++ch)
    {
        if (progress != nullptr)
        {
            // An editor closed under the window: the result would be dropped anyway.
            if (progress->threadShouldExit())
                return false;

            progress->setProgress ((double) ch / (double) plannedChannels);
        }

        resampler.process (source.get_channel_data (ch), source.num_samples,
                           converted.get_channel_data (ch), plannedFrames);
    }

    return true;
}

void ActionResampleZone::commitEdit (Zone& target)
{
    // Keep every setting and the old buffers as they are, then fill the zone.
    static_cast<ZoneSettings&> (backup) = static_cast<const ZoneSettings&> (target);
    backup.take_samples (target);
    target.take_samples (converted);
    target.sample_rate = (int) rate;

    const int n = target.num_samples;
    const auto scaled = [this] (int p) { return (juce::int64) std::llround ((double) p * factor); };

    target.loop_start = regionlimits::limitFrame (scaled (target.loop_start), 0, n - 1);

    // A loop end of 0 is a loop never set: it stays unset.
    if (target.loop_end != 0)
        target.loop_end = regionlimits::limitFrame (scaled (target.loop_end), 1, n);

    if (target.loop_end != 0 && target.loop_end < target.loop_start)
        std::swap (target.loop_start, target.loop_end);

    for (int i = 0; i < juce::jlimit (0, Zone::maxCues, target.num_cues); ++i)
        target.cue_pos[i] = regionlimits::limitFrame (scaled (target.cue_pos[i]), 0, n);

    channelsAfter = target.num_channels;
    framesAfter = n;
}

void ActionResampleZone::dropEdit()
{
    converted.free_samples();
}

bool ActionResampleZone::revert()
{
    auto* target = getZone();

    // Only the zone this edit left gets the kept one back.
    if (target == nullptr || ! target->has_samples() || target->num_channels != channelsAfter
         || target->num_samples != framesAfter || ! backup.has_samples())
        return false;

    // Only what the resampling changed goes back: knobs turned since then stay.
    target->sample_rate = backup.sample_rate;
    target->loop_start = backup.loop_start;
    target->loop_end = backup.loop_end;
    std::copy (std::begin (backup.cue_pos), std::end (backup.cue_pos), std::begin (target->cue_pos));
    target->take_samples (backup);
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

int ActionResampleZone::getHeldUnits() const
{
    return (int) juce::jmin ((juce::int64) INT_MAX / 2, (juce::int64) backup.num_channels * backup.num_samples / 1000);
}
