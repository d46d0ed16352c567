#pragma once

/*  The texts the wave properties panel shows: combo texts and value bubbles. Stored
    values a file left out of range are shown as the nearest value the control
    offers (a loop mode the engine does not know plays, and shows, as OneShot).
*/

#include "editing/actions/WavePropertyActions.h"

class Zone;

namespace wavepropertytexts
{
    /** The combo text of a value: "Off" or "4 beat/s", the loop type's name, "Off"
        or the offset, "None" or the group, a note name ("C-5" for 60), a velocity. */
    juce::String textOf (WaveProperty, double value);

    /** The value bubble of a knob or the crossfade slider for the zone: "-6 dB",
        "20.000 R", "3 tone/s", "-7 cent/s", "100 cent/s", "100.0%". */
    juce::String bubbleTextOf (WaveProperty, const Zone&);
}
