#pragma once

#include <juce_core/juce_core.h>

class Zone;

/*  Export of a zone's slices as a standard MIDI file (type 1, one track, 960
    ticks per quarter note) that a DAW can play the sliced zone from: one note
    per slice, from the zone's root key up (or up the white keys with cue_white),
    each starting at its slice's position and ending 100 frames before the next
    slice starts; the last ends with the sample. Times follow the tempo given,
    with a tempo event at the start. Reads the zone only.
*/

/** The beat count the exporting commands pass: the zone's mp_num_ticks, or 8 when it has none. */
int slicesMidiBeatsOf (const Zone& zone) noexcept;

/** Writes the file (replacing one of that name only once the new one is complete).
    A tempo that is not a finite positive number counts as 120; tempos are kept
    within 1..1000 beats per minute. Returns an error text, empty on success:
    "Not enough cues to generate a midi file" for a zone without frames or slices,
    "Cannot open output midi file for writing" when the file cannot be written. */
juce::String writeSlicesMidiFile (const Zone& zone, const juce::File& file, int beats, double tempo);
