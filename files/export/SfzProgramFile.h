#pragma once

#include "files/export/ZoneWavFile.h"
#include "files/export/ExportFileNames.h"

/*  A program as an SFZ text that other samplers read, with every zone's sample
    as a WAV file beside it (named after the zone, as the zones export names
    them). One <region> per zone that holds sample data, in zone order:

        lokey hikey pitch_keycenter lovel hivel   the mapping
        tune transpose pitch_keytrack             fine and coarse tuning, key tracking
        volume pan                                gain in dB, pan -100..100
        trigger=release                           zones started by the note-off
        loop_mode loop_type loop_start loop_end   loops (loop_end is the last frame played)
        ampeg_attack ampeg_decay ampeg_sustain ampeg_release   the amplitude envelope
        fil_type cutoff                           the first filter, when it is on
        sample                                    the WAV file, last on its line

    What SFZ has no opcode for (the second filter, the envelopes' shapes, the
    modulation envelope, LFOs, macros, unison, slices and effect sends) is not
    written; the samples keep their slices in their "cue " chunks.

    Every file is written beside its target and moved in place only when
    complete. Reads the program only; no window, no processor.
*/

/** The SFZ text of the program, the regions naming the sample files given
    (one per zone, empty for a zone that has no sample file). */
juce::String sfzTextOf (const Program& program, const juce::StringArray& sampleFileNames);

/** Writes the samples (16 or 24 bit) and then the SFZ file into the folder, which
    is created when missing. The SFZ file is named after the program (or, when
    that is empty, after the folder), the samples after their zones, each name
    whole and unique: a file already in the folder is never replaced, but for
    the one the destination names. Returns an error text, empty on success:
    "Cannot create folder " + path, a sample's write error, or "Cannot write SFZ
    file " + path. written gets every file written, the SFZ file last (may be null). */
juce::String exportSfzProgram (const Program& program, const exportnames::Destination& destination, int bitsPerSample,
                               juce::Array<juce::File>* written = nullptr);
