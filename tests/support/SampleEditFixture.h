#pragma once

// Shared helpers of the sample-edit tests: zones filled with known frames, the
// frames of a zone as vectors, and running an action the way the sample
// editor's commands do (a named transaction of the undo manager).

#include "support/EditingFixture.h"
#include "editing/commands/CommandRunner.h"

#include <cmath>
#include <memory>
#include <vector>

namespace sampleeditfixture
{
    /** Frames of one channel. */
    inline std::vector<float> framesOf (const Zone& zone, int channel)
    {
        const float* data = zone.get_channel_data (channel);
        return data != nullptr ? std::vector<float> (data, data + zone.num_samples) : std::vector<float>();
    }

    /** Fills every channel with frames from a function of (channel, frame). */
    template <typename Value>
    void fillFrames (Zone& zone, int channels, int frames, Value&& value)
    {
        REQUIRE (zone.allocate_samples (channels, frames, true));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                zone.get_channel_data (ch)[i] = value (ch, i);
    }

    /** A frame value that differs in every frame and channel, in -1..1. */
    inline float ramp (int channel, int frame)
    {
        return (float) ((frame * 37 + channel * 1013) % 2001 - 1000) / 1000.0f;
    }

    /** Selects frames first .. first + count - 1 as fractions. */
    inline void selectFrameFractions (Zone& zone, int first, int count, int mode = 0)
    {
        zone.select_offset = (double) first / zone.num_samples;
        zone.select_length = (double) count / zone.num_samples;
        zone.select_mode = mode;
    }

    /** A processor whose program 0 holds one zone; the test fills it. */
    struct OneZone
    {
        OneZone()
        {
            processor.getProgramRecord (0)->clear();
            processor.getProgramRecord (0)->add_zone().set_name ("Edited");
        }

        Zone& zone() { return processor.getProgramRecord (0)->get_zone_unchecked (0); }

        /** Runs an action in its own transaction; returns what perform returned. */
        bool run (std::unique_ptr<ActionBase> action, const juce::String& name = "sample edit")
        {
            return editing::runAction (processor, std::move (action), name);
        }

        bool undo()  { return processor.getUndoManager().undo(); }
        bool redo()  { return processor.getUndoManager().redo(); }

        std::string image() { return editingfixture::imageOf (*processor.getProgramRecord (0)); }

        Zorna processor;
    };
}
