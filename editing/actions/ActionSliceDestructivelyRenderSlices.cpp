/*
 * Replaces a program with one built from the slices of a single zone. The new program is rendered
 * into a local record first, and the live one is touched only after that succeeded. The old
 * program then moves into the backup, and undo moves it back along with the zone selection. Since
 * the source zone belongs to the program being replaced, all reading of it must end before the
 * swap.
 */
#include "editing/actions/ActionSliceDestructivelyRenderSlices.h"
#include "editing/actions/SliceKeys.h"
#include "processor/Zorna.h"

#include <algorithm>

int ActionSliceDestructivelyRenderSlices::keyOfSlice (const Zone& source, int slice) noexcept
{
    // A root key of 100 with an offset of 25 gives 125, which is limited to 119, so slices past
    // the top share that key.
    return juce::jlimit (0, 119, source.midi_root_key + sliceKeyOffset (slice, source.cue_white != 0));
}

bool ActionSliceDestructivelyRenderSlices::renderSlices (const Zone& source, Program& into)
{
    const int n = source.num_samples;
    // The limit keeps every cue_pos index below within maxCues.
    const int count = juce::jlimit (0, Zone::maxCues, source.num_cues);

    if (! into.set_num_zones (count))
        return false;

    for (int k = 0; k < count; ++k)
    {
        // Slices out of order give no frames rather than a negative count.
        const int start = juce::jlimit (0, n, source.cue_pos[k]);
        // The last slice runs to the end of the sample: cues at 0 and 400 in 1000 frames give
        // slices of 400 and 600 frames.
        const int end = k + 1 < count ? juce::jlimit (0, n, source.cue_pos[k + 1]) : n;
        const int frames = juce::jmax (0, end - start);

        auto& zone = into.get_zone_unchecked (k);
        // Copies the settings part only, not the samples. The counts are zeroed afterwards so that
        // an empty slice doesn't claim the source's frames.
        static_cast<ZoneSettings&> (zone) = static_cast<const ZoneSettings&> (source);
        zone.num_channels = 0;
        zone.num_samples = 0;

        if (frames > 0)
        {
            if (! zone.allocate_samples (source.num_channels, frames, false))
                return false;

            for (int ch = 0; ch < source.num_channels; ++ch)
                std::copy_n (source.get_channel_data (ch) + start, frames, zone.get_channel_data (ch));
        }

        const int key = keyOfSlice (source, k);
        zone.midi_root_key = key;
        zone.lo_input_range.midi_key = key;
        zone.hi_input_range.midi_key = key;
        zone.midi_keycents = 100;
        zone.set_name (source.name);
        zone.set_path (static_cast<const char*> (nullptr));

        zone.loop_mode = (int) LoopMode::OneShot;
        zone.loop_start = 0;
        // At least 1, so the loop end stays above the start even for an empty slice, which
        // clamp_loop then adjusts.
        zone.loop_end = juce::jmax (1, frames);

        if (frames == 0)
            zone.clamp_loop();

        // The source's cues and view refer to the whole sample and would be wrong within a slice.
        std::fill (std::begin (zone.cue_pos), std::end (zone.cue_pos), 0);
        zone.num_cues = 0;
        zone.cue_white = 0;
        zone.view_offset = 0.0;
        zone.view_length = 1.0;
        zone.select_offset = 0.0;
        zone.select_length = 0.0;
    }

    return true;
}

bool ActionSliceDestructivelyRenderSlices::apply()
{
    auto* live = findProgram();
    auto* source = findZone();

    if (live == nullptr || source == nullptr || source->num_cues <= 1 || source->num_samples <= 0)
        return false;

    // Built aside first: when memory runs out the program stays as it was.
    Program rendered;

    if (! renderSlices (*source, rendered))
        return false;

    savedZone = processor.getCurrentZone();
    backup.clear();
    // The order matters: the live program must be in the backup before the rendered one takes its
    // place. From here on the source pointer must not be used.
    Program::move_from (backup, *live);
    Program::move_from (*live, rendered);

    if (processor.getCurrentZone() != 0)
        processor.setCurrentZone (0);

    processor.refreshViews();
    return true;
}

bool ActionSliceDestructivelyRenderSlices::revert()
{
    auto* live = findProgram();

    if (live == nullptr)
        return false;

    live->clear();
    Program::move_from (*live, backup);

    // Selected only after the old program is back, because the saved index counts its zones.
    if (processor.getCurrentZone() != savedZone)
        processor.setCurrentZone (savedZone);

    processor.refreshViews();
    return true;
}
