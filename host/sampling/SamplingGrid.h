#pragma once

/*  The arithmetic of one sampling run, shared by the options page's estimate and
    the run itself: which (key, velocity) pairs are recorded, into which zones,
    at which tempo, for how many samples and channels.

    Keys run from note_min in note_step steps while below note_max (note_max is
    never a starting key, and presets rely on that); velo_step is a number of
    layers between velo_min and velo_max. Counts are computed in single
    precision with ties to even, as stored presets expect.
*/

#include "host/sampling/HostSamplingOptions.h"

#include <vector>

namespace SamplingGrid
{
    /** Samples of every length are a whole number of these blocks. */
    constexpr int blockSize = 512;

    /** The base rate of a run and of its estimate. */
    constexpr double baseRate = 44100.0;

    /** One recorded zone of the grid. */
    struct Cell
    {
        int lowKey, highKey, lowVelocity, highVelocity, rootKey;
    };

    /** K: the number of key steps (0 or less: no key). */
    int countKeys (const HostSamplingOptions&);

    /** W: the width of one velocity layer (0 or less: no layer). */
    int layerWidth (const HostSamplingOptions&);

    /** The cells, keys outermost and velocities inner, both ascending; empty when
        the options give no zone (a step below 1 included). */
    std::vector<Cell> cells (const HostSamplingOptions&);

    /** The run's tempo: the host's when synced (120 when it reports none that
        is usable), else the options' own. */
    double tempo (const HostSamplingOptions&, double hostBpm);

    /** A length of the options (seconds, or quarter-beat ticks when inTicks) in
        samples at the rate, rounded down to whole blocks. */
    int lengthInSamples (double value, bool inTicks, double bpm, double rate);

    struct Lengths
    {
        int noteSamples;    // D: until the note-off
        int totalSamples;   // N: the zone's length (D when crossfading: no tail)
    };

    Lengths lengths (const HostSamplingOptions&, double bpm, double rate);

    /** C: the recorded zones' channel count; instrumentOutputs is 0 without an instrument. */
    int channelCount (const HostSamplingOptions&, int instrumentOutputs);

    struct Estimate
    {
        juce::String text;
        bool valid = false;
    };

    /** The options page's summary of the run, or why the options give no zone. */
    Estimate estimate (const HostSamplingOptions&, double hostBpm, int instrumentOutputs);
}
