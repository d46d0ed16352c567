#pragma once

#include <functional>

#include "files/export/ExportFileNames.h"
#include "files/export/ZoneWavFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;

/*  The editor's three export dialogs: a program as SFZ with its samples, a
    program's zones as WAV files, a zone's slices as a MIDI file. Each opens the
    themed save chooser, turns what was chosen into the export's target and
    hands it to a writer of files/export or editing/export; a failed export
    shows its error under "Varnex Zorna - Error". They change no program data.

    Message thread only. After every modal call the editor, the program and the
    zone are looked up again: the host may close the editor, or an edit may
    remove the zone, while a dialog is open.
*/
namespace exportdialogs
{
    /** Where an export writes, from what the save chooser returned: the parent of
        an existing file, which the chooser asked about and which alone may then be
        replaced, else the path itself as the folder, created (with its parents)
        when missing. Fails with "Cannot create folder " + path. */
    juce::Result resolveExportDestination (const juce::File& chosen, exportnames::Destination& destination);

    /** The start folder of the sample and export dialogs: the folder of the most
        recent sample (whether or not it still exists), else the sample browse folder. */
    juce::File sampleStartFolder (ZornaEditor&);

    /** "Varnex Zorna - Export Sfz Program": the SFZ file (named after the program)
        and its 16 or 24-bit samples into the chosen folder. */
    void showExportSfzDialog (ZornaEditor&, int program, int bits);

    /** "Varnex Zorna - Export Samples": every zone as a WAV file into the chosen
        folder, in the sample format the user then picks. */
    void showExportSamplesDialog (ZornaEditor&, int program);

    /** "Varnex Zorna - Export Midi File": the zone's slices as a ".mid" file, the
        name chosen kept whole (".mid" added when it has another ending); an
        existing file is replaced only after a question (the chooser's own for
        the file chosen), and only by a complete new one. */
    void showExportMidiFileDialog (ZornaEditor&, int program, int zone);

    /** The sample-format question after the folder was chosen; onChosen gets the
        format (nothing when cancelled or the editor closed). Offers 16 and 24-bit
        integer and 32-bit float, 24 bit first selected. */
    void askWavSampleFormat (ZornaEditor&, std::function<void (WavSampleFormat)> onChosen);
}
