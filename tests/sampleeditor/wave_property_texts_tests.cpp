// The texts of the wave properties panel: combo texts and value bubbles, for
// stored values in and out of range.

#include "sampleeditor/properties/WavePropertyTexts.h"
#include "engine/records/Zone.h"

#include <catch2/catch.hpp>

// Checks the display strings of wave properties against two tables, one expectation per row. The
// first table hands textOf a stored number directly. The second changes one field of a Zone and
// lets bubbleTextOf read it back, so it also covers the step from stored to shown unit. Both paths
// have to give a text for stored numbers outside the range.
TEST_CASE ("Wave property combo texts name notes, loop types, beats, offsets and groups", "[sampleeditor][waveproperties]")
{
    // Keys count twelve to an octave from C-0, so 61 is 5 * 12 + 1, C#5, and 119 is the top, B-9.
    // Keys and velocities out of range clamp to the nearest end, but an unknown loop mode falls
    // back to OneShot on either side, and group 500 is shown as it is.
    const struct { WaveProperty property; double value; const char* text; } cases[] = {
        { WaveProperty::rootKey,       0, "C-0" },
        { WaveProperty::rootKey,      48, "C-4" },
        { WaveProperty::rootKey,      61, "C#5" },
        { WaveProperty::highKey,     119, "B-9" },
        { WaveProperty::lowKey,       -4, "C-0" },          // a stored key out of range shows the nearest
        { WaveProperty::rootKey,     200, "B-9" },
        { WaveProperty::tempoTicks,    0, "Off" },
        { WaveProperty::tempoTicks,    4, "4 beat/s" },
        { WaveProperty::loopMode,      2, "Bidirectional" },
        { WaveProperty::loopMode,      9, "OneShot" },      // the engine plays it once
        { WaveProperty::loopMode,     -1, "OneShot" },
        { WaveProperty::offBy,         0, "Off" },
        { WaveProperty::offBy,        12, "12" },
        { WaveProperty::group,         0, "None" },
        { WaveProperty::group,       500, "500" },
        { WaveProperty::lowVelocity,   8, "8" },
        { WaveProperty::highVelocity, 300, "127" },
    };

    for (const auto& c : cases)
    {
        INFO ("property " << (int) c.property << " value " << c.value);
        CHECK (wavepropertytexts::textOf (c.property, c.value) == c.text);
    }
}

TEST_CASE ("Wave property value bubbles read the zone in the knob's unit", "[sampleeditor][waveproperties]")
{
    // Pan is stored at twice the shown figure: 40 reads 20.000 R and -100 reads 50.000 L. Key
    // cents stop at 1200, so 5000 shows that limit.
    const struct { WaveProperty property; std::function<void (Zone&)> set; const char* text; } cases[] = {
        { WaveProperty::gain,            [] (Zone& z) { z.set_mp_gain (-6); },    "-6 dB" },
        { WaveProperty::pan,             [] (Zone& z) { z.set_mp_pan (0); },      "C" },
        { WaveProperty::pan,             [] (Zone& z) { z.set_mp_pan (40); },     "20.000 R" },
        { WaveProperty::pan,             [] (Zone& z) { z.set_mp_pan (-100); },   "50.000 L" },
        { WaveProperty::coarseTune,      [] (Zone& z) { z.midi_coarse_tune = 3; }, "3 tone/s" },
        { WaveProperty::fineTune,        [] (Zone& z) { z.midi_fine_tune = -7; },  "-7 cent/s" },
        { WaveProperty::keyCents,        [] (Zone& z) { z.midi_keycents = 100; },  "100 cent/s" },
        { WaveProperty::keyCents,        [] (Zone& z) { z.midi_keycents = 5000; }, "1200 cent/s" },
        { WaveProperty::crossfadeLength, [] (Zone& z) { z.loop_crossfade_len = 1.0f; },  "100.0%" },
        { WaveProperty::crossfadeLength, [] (Zone& z) { z.loop_crossfade_len = 0.25f; }, "25.0%" },
    };

    for (const auto& c : cases)
    {
        INFO ("expected " << c.text);
        // A new zone for each row keeps one setter's value out of the next row's text.
        Zone zone;
        c.set (zone);
        CHECK (wavepropertytexts::bubbleTextOf (c.property, zone) == c.text);
    }
}
