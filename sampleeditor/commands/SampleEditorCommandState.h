#pragma once

/*  What the sample editor's commands are enabled by, read afresh for every
    request from the zone the content shows, its list selection, the undo
    history, the clipboard and the hosted plug-ins. Each fact is one bit, so a
    command states what it needs as a mask. Message thread only.
*/

#include <juce_core/juce_core.h>

class Zorna;
class SampleEditorContentComponent;

struct SampleEditorCommandState
{
    enum Condition : juce::uint32
    {
        zoneShown            = 1u << 0,    // the zone index names a zone of the program
        hasZones             = 1u << 1,    // the program has at least one zone
        samples              = 1u << 2,    // the zone has sample frames
        listed               = 1u << 3,    // the zone shown and a row of the list selected
        selection            = 1u << 4,    // at least one frame selected
        clipboard            = 1u << 5,    // the clipboard holds audio
        cues                 = 1u << 6,    // the zone has slices
        stereo               = 1u << 7,    // the zone has two channels or more
        beats                = 1u << 8,    // the zone has tempo-sync beats
        allChannels          = 1u << 9,    // the selection covers every channel
        zoomableIn           = 1u << 10,   // the view shows more than one frame per pixel
        canUndo              = 1u << 11,
        canRedo              = 1u << 12,
        canRepeat            = 1u << 13,
        instrument           = 1u << 14,   // a hosted instrument is loaded
        effect               = 1u << 15,   // a hosted effect is loaded
        instrumentEditorShown = 1u << 16,
        instrumentEditorHidden = 1u << 17,
        effectEditorShown    = 1u << 18,
        effectEditorHidden   = 1u << 19,
        instrumentKept       = 1u << 20,   // a hosted instrument is loaded, or missing from a restored state
        effectKept           = 1u << 21,   // the same for the hosted effect
        never                = 1u << 31    // no state has it
    };

    juce::uint32 conditions = 0;
    bool stopAtSliceEnd = false, whiteKeysOnly = false, undoEnabled = false, staticBuffers = false;

    bool has (juce::uint32 required) const noexcept   { return (conditions & required) == required; }

    static SampleEditorCommandState read (const SampleEditorContentComponent&, Zorna&);
};
