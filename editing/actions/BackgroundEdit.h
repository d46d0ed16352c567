#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Zorna;
class Zone;
namespace juce { class ThreadWithProgressWindow; }

/*  Runs the long part of a sample edit (copying, filling, resampling) inside the
    action's perform, undo or redo, which the undo manager needs to be done when
    they return: on the calling thread, with no window whose loop could let a
    host replace the program meanwhile. Afterwards the zone is looked up again
    by its indices and must still be the same zone holding the same sample data,
    or the edit writes nothing. */
namespace editing
{
    /** Sample values (frames x channels) from which an edit counts as large. */
    constexpr juce::int64 backgroundEditThreshold = (juce::int64) 1 << 21;

    /** The work: reads source (the zone, or the copy of its samples and
        settings) and writes only the action's own buffers. It returns false
        when it could not finish; a failed allocation inside it is caught. */
    using EditWork = std::function<bool (const Zone& source, juce::ThreadWithProgressWindow*)>;

    /** How the work reads the zone. */
    enum class ZoneReading
    {
        readsSamples,   // the work reads the zone's samples: behind a window it gets a copy
        readsNothing    // the work reads only what the action copied before
    };

    /** Runs the work for the zone at (program, zone) and returns that zone looked
        up again, or null when the work failed, memory ran out, or the zone is no
        longer the one the work read (gone, another zone, other sample data). */
    Zone* runEditWork (Zorna& processor, const juce::String& title, juce::int64 sampleValues,
                       int program, int zone, ZoneReading reading, const EditWork& work);
}
