#pragma once

/*  What a sampling run hands back to the message thread: the sampled program
    (nothing is stored by the worker), what it recorded and why it ended. */

#include "engine/records/Program.h"

#include <memory>

struct SamplingResult
{
    enum class Outcome
    {
        finished,   // every zone recorded: program holds them
        cancelled,  // stopped by the user; nothing kept
        failed,     // a plug-in or memory failure; nothing kept
        refused     // never started (no instrument, no zone, too much memory, a question declined)
    };

    Outcome outcome = Outcome::refused;
    std::unique_ptr<Program> program;
    int programIndex = -1;          // the processor's program the zones are for
    juce::String programName;
    int zonesRecorded = 0;
    juce::StringArray silentZones;  // names of the zones whose peak stayed below -90 dBFS
    juce::String error;

    /** The closing note of the run: zones recorded, silent zones, errors, and how
        the old program can be had back. */
    juce::String summary (bool appended, bool undoable) const;
};
