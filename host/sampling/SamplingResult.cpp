/*
 * Words the closing message of a sampling run from its outcome.
 */
#include "host/sampling/SamplingResult.h"

// appended and undoable affect the text of a finished run only; the other outcomes read neither.
juce::String SamplingResult::summary (bool appended, bool undoable) const
{
    juce::String text;

    switch (outcome)
    {
        case Outcome::finished:
        {
            // programIndex counts from 0 and the text from 1, so index 0 reads as program 1.
            text << "Recorded " << zonesRecorded << (zonesRecorded == 1 ? " zone" : " zones")
                 << (appended ? " behind the zones of program " : " into program ") << (programIndex + 1);

            if (programName.isNotEmpty())
                text << " \"" << programName << "\"";

            text << ".\n";

            if (silentZones.isEmpty())
                text << "No zone recorded silence.";
            else
                text << silentZones.size() << (silentZones.size() == 1 ? " zone" : " zones")
                     << " recorded silence (below -90 dBFS): " << silentZones.joinIntoString (", ") << ".";

            // Offered only after a finished run, as the other outcomes leave nothing to undo.
            if (undoable)
                text << "\nUndo brings back the program as it was.";
            break;
        }

        case Outcome::cancelled:
            text << "Sampling cancelled: the program was not changed.";
            break;

        // error follows a colon, hence the lower-case messages of the run.
        case Outcome::failed:
            text << "Sampling failed: " << error << "\nThe program was not changed.";
            break;

        case Outcome::refused:
            text << "Sampling did not start: " << error;
            break;
    }

    return text;
}
