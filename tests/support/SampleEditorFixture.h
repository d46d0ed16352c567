#pragma once

// Shared helpers of the sample editor's tests: a processor whose program 0
// holds one zone with the frames and markers a test asks for.

#include "support/EditingFixture.h"
#include "editing/actions/ZoneMarkers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sampleeditorfixture
{
    /** Program 0 becomes one zone of the given frames (values that differ from
        frame to frame and channel to channel) at 44100 Hz, without loop, slices
        or selection, its whole sample in view. */
    inline Zone& setUpZone (Zorna& processor, int frames, int channels = 1)
    {
        auto& program = *processor.getProgramRecord (0);
        program.clear();
        auto& zone = program.add_zone();
        zone.set_name ("Take");

        if (frames > 0 || channels > 0)
            REQUIRE (zone.allocate_samples (channels, frames, true));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                zone.get_channel_data (ch)[i] = std::sin (0.01f * (float) i + (float) ch) * 0.5f + 0.001f * (float) (i % 7);

        zone.sample_rate = 44100;
        zone.midi_root_key = 60;
        zone.loop_mode = 0;
        zone.loop_start = 0;
        zone.loop_end = juce::jmax (0, frames);
        zone.clamp_loop();
        zone.num_cues = 0;
        zone.view_offset = 0.0;
        zone.view_length = 1.0;
        zone.select_offset = 0.0;
        zone.select_length = 0.0;
        return zone;
    }

    inline Zone& zoneOf (Zorna& processor)
    {
        return processor.getProgramRecord (0)->get_zone_unchecked (0);
    }

    inline void setCues (Zone& zone, const std::vector<int>& cues)
    {
        zone.num_cues = (int) cues.size();

        for (size_t i = 0; i < cues.size(); ++i)
            zone.cue_pos[i] = cues[i];
    }

    inline std::vector<int> cuesOf (const Zone& zone)
    {
        return std::vector<int> (zone.cue_pos, zone.cue_pos + juce::jlimit (0, Zone::maxCues, zone.num_cues));
    }

    /** The "Zorna> SampleEditor: " lines written while the step runs, with logging on. */
    inline juce::StringArray sampleEditorLogLinesOf (const std::function<void()>& step)
    {
        return editingfixture::logLinesOf ("Zorna> SampleEditor: ", step);
    }

    /** Silences the first 120 and the last 200 frames of a 10000-frame zone. */
    inline void silenceEnds (Zone& zone)
    {
        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            std::fill (zone.get_channel_data (ch), zone.get_channel_data (ch) + 120, 0.0f);
            std::fill (zone.get_channel_data (ch) + 9800, zone.get_channel_data (ch) + 10000, 0.0f);
        }
    }
}
