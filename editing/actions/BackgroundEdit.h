#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Zorna;
class Zone;
namespace juce { class ThreadWithProgressWindow; }

/*  The long part of a sample edit (copying, filling, resampling).

    A perform, undo or redo must be done when it returns, and quick: it only
    takes already computed buffers into the zone. So a large edit started with
    an editor open computes its new data before its first perform, in the
    action's stage: the edit is worked out from the zone on the message thread,
    a copy of what the work reads is taken, and the work runs on the progress
    window's thread while the host's loop goes on. A host may replace the
    program meanwhile (a state restore), which is why the work never reads the
    zone itself: zone buffers are not shared, and a replaced zone frees them.
    The perform that follows on the message thread looks the zone up again by
    its indices and commits only when it still holds the sample data the work
    was computed from (sample id, length, channels); otherwise it writes nothing.
    Small edits, and every edit without an editor, run directly in perform. */
namespace editing
{
    /** Sample values (frames x channels) from which an edit counts as large. */
    constexpr juce::int64 backgroundEditThreshold = (juce::int64) 1 << 21;

    /** The work: reads source (the zone, or the copy of its samples and
        settings) and writes only the action's own buffers. It returns false
        when it could not finish (or its thread was asked to exit). */
    using EditWork = std::function<bool (const Zone& source, juce::ThreadWithProgressWindow*)>;

    /** Runs the work on the calling thread; a failed allocation inside it gives false. */
    bool runEditWork (const Zone& source, const EditWork& work, juce::ThreadWithProgressWindow* progress = nullptr);

    /** How the work reads the zone. */
    enum class ZoneReading
    {
        readsSamples,   // the work reads the zone's samples: behind a window it gets a copy
        readsNothing    // the work reads only what the action copied before
    };

    /** The steps of an edit whose long part may run behind the progress window. */
    class ZoneEditSteps
    {
    public:
        virtual ~ZoneEditSteps() = default;

        /** Works out the edit from the zone (the region, the new shape) and copies
            what the work reads besides the zone; changes nothing that stays
            (a refused edit may leave a marker showing why). forWorker: the work
            will run on another thread, so nothing it reads may be shared. False
            when there is nothing to edit. */
        virtual bool prepareEdit (Zone& target, bool forWorker) = 0;

        /** Sample values the prepared work handles. */
        virtual juce::int64 getEditSize() const = 0;

        virtual ZoneReading getEditReading() const = 0;

        /** The long part, after prepareEdit (see EditWork). */
        virtual bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) = 0;

        /** Takes the computed data into the zone: quick, cannot fail. */
        virtual void commitEdit (Zone& target) = 0;

        /** Frees what prepareEdit and computeEdit left, when it is not committed. */
        virtual void dropEdit() = 0;
    };

    /** Where a zone edit is between its stage and its perform. */
    class StagedZoneEdit
    {
    public:
        /** An edit's stage: with an editor open on the message thread and a large
            edit, prepares it now and computes it behind the progress window; ready
            (true) follows on the message thread when the window has closed, ready
            (false) when it was ended with the editor (nothing computed is kept).
            A small edit is only prepared there; without a window ready (true)
            follows at once and the perform does it all. */
        void stage (Zorna& processor, const juce::String& title, Zone* target, ZoneEditSteps& steps,
                    std::function<void (bool performNow)> ready);

        /** For perform: runs the steps the stage did not run, on the zone as it is
            now, and returns the zone to commit into; null when there is nothing
            to commit (no zone, no edit, a failed or refused work, or a zone that
            no longer holds the sample data the staged work read). */
        Zone* finish (Zone* target, ZoneEditSteps& steps);

        /** For perform: finish, then commits into the zone it returns and tells the
            views that the zone's wave changed. False when nothing was committed. */
        bool finishAndCommit (Zorna& processor, int program, int zone, Zone* target, ZoneEditSteps& steps);

    private:
        enum class Step { none, prepared, computed, failed };
        Step step = Step::none;
        juce::uint64 sampleId = 0;
        int channels = 0, frames = 0;
    };
}
