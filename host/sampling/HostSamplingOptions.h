#pragma once

/*  The options of one sampling run of the hosted instrument: which notes and
    velocities are played, how long each is held and recorded, the channel layout,
    normalisation and looping of the recorded zones.

    A plain value: the sampling run works on its own copy. The options page keeps
    the last used record in the settings file; presets are property files of the
    same keys in the "SamplingOptions" folder of the data folder. Reading clamps
    every value into the range the options page offers, so a hand-edited file
    can neither hang the estimate (a step of 0) nor ask for gigabytes (a
    duration of hours); the run checks the grid it gives all the same.
*/

#include <juce_core/juce_core.h>

struct HostSamplingOptions
{
    enum class Channels  { automatic = 0, monoMix, monoLeft, monoRight, stereo };
    enum class Normalize { off = 0, zeroDb, minus3Db, minus6Db, minus12Db };

    HostSamplingOptions() = default;

    /** Sets every keyed field from the set (absent keys give the defaults below,
        values outside the page's ranges are clamped) and program_count to 1;
        name is left as it is. */
    void read_properties (const juce::PropertySet& set);

    /** Brings every field into the range the options page offers (a value that
        is not a number becomes the field's default). */
    void clampToRanges();

    /** Stores the 21 keyed fields; the legacy "host_normalize" key is left alone. */
    void write_properties (juce::PropertySet& set) const;

    bool operator== (const HostSamplingOptions& other) const;
    bool operator!= (const HostSamplingOptions& other) const { return ! operator== (other); }

    int program_count = 1;
    int channels = 0;
    int note_step = 12;
    int note_min = 0;
    int note_max = 119;
    int velo_step = 1;
    int velo_min = 0;
    int velo_max = 127;
    int sync = 1;
    int sync_tempo = 120;
    double duration = 1.0;
    int duration_sync = 0;
    double tail = 1.0;
    int tail_sync = 0;
    int normalize_mode = 0;
    bool crossfade = true;
    bool snap_loop_to_zero = true;
    double default_loop_length = 50.0;
    bool fadeout = false;
    bool append = false;
    bool unload = true;
    bool oversample = false;
    juce::String name;
};
