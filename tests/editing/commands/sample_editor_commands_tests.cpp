/*
 * Runs the slice, loop, selection and view commands of the sample editor through the processor and
 * checks their log lines, their undo steps and the state they leave. Tables of lambdas drive most
 * of the tests: a fresh processor gets the zone of setUpMarkedZone, the lambda calls the command,
 * and images of the processor taken before and after are compared. Whether a command runs the
 * right edit is decided by performing the matching action on a twin processor. Runs of calls are
 * tested as well, since some commands join the step before them and others must not. Changes made
 * directly to a zone have to come before the first image, because undo is expected to return to
 * that image.
 */
#include "support/SampleEditorFixture.h"
#include "editing/actions/ActionSliceOnset.h"
#include "editing/actions/LoopSelectionActions.h"
#include "editing/actions/SliceActions.h"
#include "editing/actions/ViewActions.h"

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    /** A zone of 10000 frames with a loop, three slices, a selection and a zoomed view. */
    Zone& setUpMarkedZone (Zorna& processor)
    {
        auto& zone = setUpZone (processor, 10000, 2);
        // Starts at 0 so that the change to 1 made along with a new loop start can be seen, and
        // has to be undone with it.
        zone.loop_mode = 0;
        zone.loop_start = 0;
        zone.loop_end = 5000;
        // The slice at 3000 lies just past the selected frames 2000..2999. Index 1, which the
        // slice commands below use, is this one.
        setCues (zone, { 100, 3000, 7000 });
        zone.midi_keycents = 0;
        selectFrames (zone, 2000, 1000);
        // The view covers 0.25 to 0.75, which leaves room to scroll both ways and to zoom both in
        // and out.
        zone.view_offset = 0.25;
        zone.view_length = 0.5;
        return zone;
    }

    // A command with the first line it must log and the name of the step it must leave.
    struct LogCase
    {
        std::function<void (Zorna&)> command;
        const char* line;
        const char* transaction;     // nullptr: the command leaves no step here
    };
}

// Checks the texts only; whether each command makes the right edit is tested further down against
// the actions themselves.
TEST_CASE ("Every sample editor command logs its request and names its undo step", "[editing][commands]")
{
    // Values are logged as they were passed, before any check or clamping: slice -4 and position
    // -0.25 appear unchanged. Fractions have six significant digits, so 1.0 / 3.0 gives 0.333333
    // and 0.00001 gives 1e-05. For the channel, 1 reads L and 2 reads R, while 7, which is
    // neither, reads L+R. Several commands share a step name: scrolling and moving the view both
    // leave "view change".
    const std::vector<LogCase> cases {
        { [] (Zorna& p) { p.removeSlice (0, 0, 1); }, "Remove slice 1...", "remove slice" },
        { [] (Zorna& p) { p.removeSlice (0, 0, -4); }, "Remove slice -4...", nullptr },
        { [] (Zorna& p) { p.insertSliceAt (0, 0, 4000); }, "Insert slice at sample 4000...", "insert slice at" },
        { [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 2500); }, "Change slice position...", "change slice position" },
        { [] (Zorna& p) { p.insertSliceAtSelection (0, 0); }, "Insert slice at selection...", "insert slice at selection" },
        { [] (Zorna& p) { p.removeSlicesInSelection (0, 0); }, "Remove slices from selection...", "remove slices from selection" },
        { [] (Zorna& p) { p.removeAllSlices (0, 0); }, "Remove all sample slices...", "remove all slices" },
        { [] (Zorna& p) { p.sliceByOnsets (0, 0, 0.25f); }, "Slice sample with onset detection...", "slice sample onset" },
        { [] (Zorna& p) { p.sliceFixed (0, 0); }, "Slice sample with fixed spread...", "slice sample fixed" },
        { [] (Zorna& p) { p.renderSlicesToZones (0, 0); }, "Destructively render slices to zones...", "destructively render slices" },
        { [] (Zorna& p) { p.setLoopStart (0, 0, 1000); }, "Change loop start position...", "change loop start" },
        { [] (Zorna& p) { p.setLoopEnd (0, 0, 6000); }, "Change loop end position...", "change loop end" },
        { [] (Zorna& p) { p.loopSelection (0, 0); }, "Loop selection...", "loop selection" },
        { [] (Zorna& p) { p.changeSelection (0, 0, 1.0 / 3.0, 0.00001, 7); }, "Change L+R selection to offset 0.333333 length 1e-05...", "change selection" },
        { [] (Zorna& p) { p.changeSelection (0, 0, 0.5, 0.25, 1); }, "Change L selection to offset 0.5 length 0.25...", "change selection" },
        { [] (Zorna& p) { p.selectAll (0, 0, 2); }, "Select all R...", "select all" },
        { [] (Zorna& p) { p.selectNone (0, 0); }, "Select none...", "select none" },
        { [] (Zorna& p) { p.changeView (0, 0, 0.125, 0.5); }, "Change view to offset 0.125 length 0.5...", "view change" },
        { [] (Zorna& p) { p.moveViewForward (0, 0, true); }, "Move offset forward smooth...", "view change" },
        { [] (Zorna& p) { p.moveViewForward (0, 0, false); }, "Move offset forward...", "view change" },
        { [] (Zorna& p) { p.moveViewBackward (0, 0, true); }, "Move offset backward smooth...", "view change" },
        { [] (Zorna& p) { p.scrollViewToStart (0, 0); }, "Move view to start...", "view change" },
        { [] (Zorna& p) { p.scrollViewToEnd (0, 0); }, "Move view to end...", "view change" },
        { [] (Zorna& p) { p.zoomIn (0, 0); }, "Zoom in...", "zoom in" },
        { [] (Zorna& p) { p.zoomInAtPosition (0, 0, -0.25); }, "Zoom in at absolute position -0.25...", "zoom in" },
        { [] (Zorna& p) { p.zoomOut (0, 0); }, "Zoom out...", "zoom out" },
        { [] (Zorna& p) { p.zoomOutAtPosition (0, 0, 1.5); }, "Zoom out at absolute position 1.5...", "zoom out" },
        { [] (Zorna& p) { p.zoomToSelection (0, 0); }, "Zoom selection full...", "zoom selection" },
        { [] (Zorna& p) { p.zoomOutFull (0, 0); }, "Zoom out full...", "zoom out full" },
        { [] (Zorna& p) { p.insertSliceAt (0, 9, 10); }, "Insert slice at sample 10...", nullptr },     // no such zone: logged all the same
        { [] (Zorna& p) { p.zoomIn (-1, 0); }, "Zoom in...", nullptr },
    };

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.line)
        {
            Zorna processor;
            setUpMarkedZone (processor);
            const auto lines = sampleEditorLogLinesOf ([&] { c.command (processor); });
            // Only the first line is compared, so a command may log more after its request.
            REQUIRE (lines.size() >= 1);
            CHECK (lines[0] == juce::String ("Zorna> SampleEditor: ") + c.line);

            if (c.transaction != nullptr)
                CHECK (processor.getUndoDescription() == c.transaction);
            else
                CHECK_FALSE (processor.canUndo());
        }
    }
}

// Positions outside 0..1 must act like the nearer end of that range. The log still shows the
// position as it was passed.
TEST_CASE ("Zoom positions are clamped before they reach the view", "[editing][commands]")
{
    // The position to zoom at, the direction, and the view offset expected afterwards.
    struct Case { double position; bool zoomIn; double offsetAfter; };

    // Zooming in halves the length from 0.25 to 0.125. Position -0.25 acts as 0 and keeps the left
    // edge at 0.25; 1.5 acts as 1 and keeps the right edge at 0.5, giving 0.5 - 0.125 = 0.375.
    // Zooming out to a length of 0.5 works the same way: -3.0 keeps the offset 0.25, and 7.0 gives
    // 0.5 - 0.5 = 0.0.
    for (const auto& c : { Case { -0.25, true, 0.25 }, Case { 1.5, true, 0.375 }, Case { -3.0, false, 0.25 }, Case { 7.0, false, 0.0 } })
    {
        Zorna processor;
        // With the length of 0.5 from setUpMarkedZone, zooming out would show the whole sample,
        // and the offset would be 0 whatever the position.
        setUpMarkedZone (processor).view_length = 0.25;      // view 0.25..0.5

        if (c.zoomIn)
            processor.zoomInAtPosition (0, 0, c.position);
        else
            processor.zoomOutAtPosition (0, 0, c.position);

        // Exact comparison is fine here, as these fractions are all exact in binary.
        CHECK (zoneOf (processor).view_offset == c.offsetAfter);
    }
}

// A drag arrives as many calls of one command. They have to share a step, so that one undo takes
// back the whole gesture, while a different kind of edit must begin a new step.
TEST_CASE ("Gesture commands gather a run of calls into one undo step", "[editing][commands][undo]")
{
    SECTION ("a drag of the loop start is one step, logged once, undone to where it began")
    {
        Zorna processor;
        setUpMarkedZone (processor);
        const auto before = imageOf (processor);

        // Ten calls move the loop start from 100 to 1000 in steps of 100, as a drag would.
        const auto lines = sampleEditorLogLinesOf ([&]
        {
            for (int i = 1; i <= 10; ++i)
                processor.setLoopStart (0, 0, 100 * i);
        });

        // Only the call that opens the step logs; the nine that join it are silent.
        CHECK (lines == juce::StringArray { "Zorna> SampleEditor: Change loop start position..." });
        CHECK (zoneOf (processor).loop_start == 1000);
        // The joined calls stay separate actions within the one transaction.
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 10);
        processor.undoLastAction();
        // Compares the whole processor, so the loop mode has to return to 0 along with the loop
        // start.
        CHECK (imageOf (processor) == before);
        CHECK_FALSE (processor.canUndo());

        processor.redoLastAction();
        CHECK (zoneOf (processor).loop_start == 1000);
        // Setting the loop start also switched the loop mode from 0 to 1, and redo has to repeat
        // that too.
        CHECK (zoneOf (processor).loop_mode == 1);

        // After an undo or redo the next drag begins a step of its own.
        processor.setLoopStart (0, 0, 50);
        // A count of 11 would mean that the call had joined the step just redone.
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 1);
    }

    // A sequence of calls and the names of the steps it must leave, oldest first. Calls that join
    // a step add no name of their own, so the two lists may differ in length.
    struct Run { const char* what; std::vector<std::function<void (Zorna&)>> calls; std::vector<const char*> steps; };

    // What joins depends on the command and not on the step name: drags and moves of the view
    // merge into one "view change", yet scrolling to the start between two drags gives three steps
    // of that name. Joining also needs the calls to be neighbours, so a loop end between two loop
    // starts splits them. In the two runs that zoom out right after zooming out full, the view is
    // already at its widest, so the call changes nothing and no "zoom out" is listed.
    const std::vector<Run> runs {
        { "loop start then loop end then loop start",
          { [] (Zorna& p) { p.setLoopStart (0, 0, 10); }, [] (Zorna& p) { p.setLoopStart (0, 0, 20); },
            [] (Zorna& p) { p.setLoopEnd (0, 0, 4000); }, [] (Zorna& p) { p.setLoopStart (0, 0, 30); } },
          { "change loop start", "change loop end", "change loop start" } },
        { "zoom in then a view drag",
          { [] (Zorna& p) { p.zoomIn (0, 0); }, [] (Zorna& p) { p.changeView (0, 0, 0.1, 0.25); } },
          { "zoom in", "view change" } },
        { "zoom out then zoom out at a position, then zoom in",
          { [] (Zorna& p) { p.zoomIn (0, 0); }, [] (Zorna& p) { p.zoomIn (0, 0); },
            [] (Zorna& p) { p.zoomOut (0, 0); }, [] (Zorna& p) { p.zoomOutAtPosition (0, 0, 0.5); }, [] (Zorna& p) { p.zoomIn (0, 0); } },
          { "zoom in", "zoom out", "zoom in" } },
        { "view moves of three kinds join; a copy between them would not matter",
          { [] (Zorna& p) { p.changeView (0, 0, 0.1, 0.25); }, [] (Zorna& p) { p.moveViewForward (0, 0, false); },
            [] (Zorna& p) { p.moveViewBackward (0, 0, true); }, [] (Zorna& p) { p.changeView (0, 0, 0.3, 0.25); } },
          { "view change" } },
        { "scrolling to the start never joins, nor lets a drag join it",
          { [] (Zorna& p) { p.changeView (0, 0, 0.1, 0.25); }, [] (Zorna& p) { p.scrollViewToStart (0, 0); },
            [] (Zorna& p) { p.changeView (0, 0, 0.3, 0.25); } },
          { "view change", "view change", "view change" } },
        { "zoom out full and zoom to selection stand alone",
          { [] (Zorna& p) { p.zoomOutFull (0, 0); }, [] (Zorna& p) { p.zoomOut (0, 0); }, [] (Zorna& p) { p.zoomToSelection (0, 0); },
            [] (Zorna& p) { p.zoomIn (0, 0); } },
          { "zoom out full", "zoom selection", "zoom in" } },
        { "selection changes join select all",
          { [] (Zorna& p) { p.selectAll (0, 0, 0); }, [] (Zorna& p) { p.changeSelection (0, 0, 0.1, 0.2, 0); },
            [] (Zorna& p) { p.changeSelection (0, 0, 0.1, 0.3, 0); } },
          { "select all" } },
        { "selection changes join select none",
          { [] (Zorna& p) { p.selectNone (0, 0); }, [] (Zorna& p) { p.changeSelection (0, 0, 0.1, 0.2, 1); } },
          { "select none" } },
        { "slice drags join, another slice edit does not",
          { [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 3100); }, [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 3200); },
            [] (Zorna& p) { p.insertSliceAt (0, 0, 9000); }, [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 3300); } },
          { "change slice position", "insert slice at", "change slice position" } },
        { "a change that changes nothing opens no step",
          { [] (Zorna& p) { p.zoomOutFull (0, 0); }, [] (Zorna& p) { p.zoomOut (0, 0); } },
          { "zoom out full" } },
    };

    for (const auto& run : runs)
    {
        DYNAMIC_SECTION (run.what)
        {
            Zorna processor;
            setUpMarkedZone (processor);
            // The image every step together must lead back to.
            const auto before = imageOf (processor);

            for (const auto& call : run.calls)
                call (processor);

            std::vector<juce::String> steps;

            // Undoing until nothing is left reads the history from newest to oldest. Each name has
            // to be fetched before its step is undone, and inserting at the front puts the list in
            // the order of the calls.
            while (processor.canUndo())
            {
                steps.insert (steps.begin(), processor.getUndoDescription());
                processor.undoLastAction();
            }

            // The expected names are turned into juce::String so that text is compared and not
            // pointers.
            CHECK (steps == std::vector<juce::String> (run.steps.begin(), run.steps.end()));
            // Shows that no call changed anything outside the steps that were just undone.
            CHECK (imageOf (processor) == before);
        }
    }
}

// Without a history there is no step to join, so calls that would otherwise gather into one
// gesture each act and log on their own.
TEST_CASE ("With undo off every sample editor command logs, edits at once and leaves no history", "[editing][commands][undo]")
{
    Zorna processor;
    setUpMarkedZone (processor);
    processor.setUndoEnabled (false);

    const auto lines = sampleEditorLogLinesOf ([&]
    {
        processor.setLoopStart (0, 0, 200);
        processor.setLoopStart (0, 0, 300);
        processor.zoomIn (0, 0);
        processor.zoomIn (0, 0);
        processor.insertSliceAt (0, 0, 5000);
    });

    // Both loop start calls and both zooms have a line here, whereas the drag tested above logs
    // once for ten calls.
    CHECK (lines == juce::StringArray { "Zorna> SampleEditor: Change loop start position...",
                                        "Zorna> SampleEditor: Change loop start position...",
                                        "Zorna> SampleEditor: Zoom in...",
                                        "Zorna> SampleEditor: Zoom in...",
                                        "Zorna> SampleEditor: Insert slice at sample 5000..." });
    CHECK (zoneOf (processor).loop_start == 300);
    // Two zooms halve the length twice: 0.5 to 0.25 to 0.125.
    CHECK (zoneOf (processor).view_length == 0.125);
    // The new slice at 5000 takes its place in ascending order, between 3000 and 7000.
    CHECK (cuesOf (zoneOf (processor)) == std::vector<int> { 100, 3000, 5000, 7000 });
    CHECK_FALSE (processor.canUndo());
    processor.setUndoEnabled (true);
}

//==============================================================================
namespace
{
    /** Two seconds of pairs of clicks 0.08 s apart, the pairs 0.4 s apart,
        every other pair quieter: how many of them count as onsets depends on
        the sensitivity. */
    void writeClickPairs (Zone& zone)
    {
        // Replaces the zone's audio with 2 * 44100 = 88200 stereo frames; if the allocation fails
        // the test ends before anything is written.
        REQUIRE (zone.allocate_samples (2, 2 * 44100, true));

        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            auto* x = zone.get_channel_data (ch);
            // Cleared to silence so that the clicks are the only signal there is.
            std::fill (x, x + zone.num_samples, 0.0f);

            // At 44100 Hz, 17640 frames are 0.4 s and 3528 are 0.08 s. The bound allows pairs 0 to
            // 3, since 3 * 17640 + 20000 = 72920 is below 88200 and the next, 90560, is not; the
            // last click thus ends well inside the buffer. A click is 40 samples of alternating
            // sign that decay by a factor of e every 8 samples, with a peak of 0.9 in even pairs
            // and 0.12 in odd ones.
            for (int pair = 0; pair * 17640 + 20000 < zone.num_samples; ++pair)
                for (int click : { 2000 + pair * 17640, 2000 + pair * 17640 + 3528 })
                    for (int i = 0; i < 40; ++i)
                        x[click + i] = (pair % 2 == 0 ? 0.9f : 0.12f) * (i % 2 == 0 ? 1.0f : -1.0f) * std::exp (-(float) i / 8.0f);
        }
    }

    // Ties a command to the action it should run, like LogCase ties it to its texts. The two are
    // separate because this table needs arguments and zones that make each edit change something.
    struct EditorCommand
    {
        const char* what;
        std::function<void (Zorna&)> call;
        MakeAction action;                       // the edit the command stands for
        std::function<void (Zone&)> prepare;     // beyond setUpMarkedZone
    };

    // Builds the table of commands with the actions they are checked against; the arguments on
    // both sides of a row must be kept equal, or the comparison with the twin fails.
    std::vector<EditorCommand> sliceLoopSelectionViewCommands()
    {
        const auto onsets = [] (Zone& zone) { writeClickPairs (zone); };

        // Select all and select none have no action of their own: they are ActionEditSelect over
        // 0.0 to 1.0 and over nothing. Onset slicing turns its sensitivity into settings first,
        // and its rows need the click pairs for onsets to find. Removing slices from the selection
        // gets slices at 2100 and 2900, inside frames 2000..2999, with 100 and 7000 outside to be
        // kept.
        return {
            { "remove slice", [] (Zorna& p) { p.removeSlice (0, 0, 1); }, makes<ActionSliceRemove> (1), {} },
            { "insert slice at", [] (Zorna& p) { p.insertSliceAt (0, 0, 4000); }, makes<ActionSliceInsertAt> (4000), {} },
            { "change slice position", [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 2500); }, makes<ActionSliceSetPosition> (1, 2500), {} },
            { "insert slice at selection", [] (Zorna& p) { p.insertSliceAtSelection (0, 0); }, makes<ActionSliceInsertAtSelection>(), {} },
            { "remove slices from selection", [] (Zorna& p) { p.removeSlicesInSelection (0, 0); },
              makes<ActionSliceRemoveFromSelection>(), [] (Zone& z) { setCues (z, { 100, 2100, 2900, 7000 }); } },
            { "remove all slices", [] (Zorna& p) { p.removeAllSlices (0, 0); }, makes<ActionSliceRemoveAll>(), {} },
            { "slice fixed", [] (Zorna& p) { p.sliceFixed (0, 0); }, makes<ActionSliceFixed>(), [] (Zone& z) { z.mp_num_ticks = 8; } },
            { "slice by onsets 0.25", [] (Zorna& p) { p.sliceByOnsets (0, 0, 0.25f); },
              makes<ActionSliceOnset> (ActionSliceOnset::Settings::fromSensitivity (0.25f)), onsets },
            { "slice by onsets 1.0", [] (Zorna& p) { p.sliceByOnsets (0, 0, 1.0f); },
              makes<ActionSliceOnset> (ActionSliceOnset::Settings::fromSensitivity (1.0f)), onsets },
            { "loop start", [] (Zorna& p) { p.setLoopStart (0, 0, 1000); }, makes<ActionSetLoopStart> (1000), {} },
            { "loop end", [] (Zorna& p) { p.setLoopEnd (0, 0, 6000); }, makes<ActionSetLoopEnd> (6000), {} },
            { "loop selection", [] (Zorna& p) { p.loopSelection (0, 0); }, makes<ActionLoopSelection>(), {} },
            { "change selection", [] (Zorna& p) { p.changeSelection (0, 0, 0.125, 0.25, 1); }, makes<ActionEditSelect> (0.125, 0.25, 1), {} },
            { "select all", [] (Zorna& p) { p.selectAll (0, 0, 2); }, makes<ActionEditSelect> (0.0, 1.0, 2), {} },
            { "select none", [] (Zorna& p) { p.selectNone (0, 0); }, makes<ActionEditSelect> (0.0, 0.0, 0), {} },
            { "change view", [] (Zorna& p) { p.changeView (0, 0, 0.125, 0.5); }, makes<ActionViewChange> (0.125, 0.5), {} },
            { "move view forward", [] (Zorna& p) { p.moveViewForward (0, 0, false); }, makes<ActionViewForward> (false), {} },
            { "move view forward smooth", [] (Zorna& p) { p.moveViewForward (0, 0, true); }, makes<ActionViewForward> (true), {} },
            { "move view backward", [] (Zorna& p) { p.moveViewBackward (0, 0, false); }, makes<ActionViewBackward> (false), {} },
            { "move view backward smooth", [] (Zorna& p) { p.moveViewBackward (0, 0, true); }, makes<ActionViewBackward> (true), {} },
            { "scroll to start", [] (Zorna& p) { p.scrollViewToStart (0, 0); }, makes<ActionScrollToStart>(), {} },
            { "scroll to end", [] (Zorna& p) { p.scrollViewToEnd (0, 0); }, makes<ActionScrollToEnd>(), {} },
            { "zoom in", [] (Zorna& p) { p.zoomIn (0, 0); }, makes<ActionZoomIn>(), {} },
            { "zoom in at a position", [] (Zorna& p) { p.zoomInAtPosition (0, 0, 0.3); }, makes<ActionZoomInAtPosition> (0.3), {} },
            { "zoom out", [] (Zorna& p) { p.zoomOut (0, 0); }, makes<ActionZoomOut>(), {} },
            { "zoom out at a position", [] (Zorna& p) { p.zoomOutAtPosition (0, 0, 0.6); }, makes<ActionZoomOutAtPosition> (0.6), {} },
            { "zoom to selection", [] (Zorna& p) { p.zoomToSelection (0, 0); }, makes<ActionZoomSelection>(), {} },
            { "zoom out full", [] (Zorna& p) { p.zoomOutFull (0, 0); }, makes<ActionZoomOutFull>(), {} },
        };
    }
}

// Performs the action on one processor and the command on another that was set up alike, then
// compares images of the whole processors. Undo and redo are checked against the images taken
// around the command.
TEST_CASE ("Each slice, loop, selection and view command runs the edit it stands for, and undo and redo give the zone back",
           "[editing][commands][undo]")
{
    for (const auto& c : sliceLoopSelectionViewCommands())
    {
        DYNAMIC_SECTION (c.what)
        {
            // The same edit, made by the action itself on a twin processor.
            Zorna twin;
            auto& twinZone = setUpMarkedZone (twin);

            // The twin and the tested processor must be prepared in the same way, or their images
            // would differ for reasons that have nothing to do with the command.
            if (c.prepare)
                c.prepare (twinZone);

            // An action that reports failure gives no result to compare with.
            REQUIRE (c.action (twin)->perform());

            Zorna processor;
            auto& zone = setUpMarkedZone (processor);

            if (c.prepare)
                c.prepare (zone);

            // Taken after prepare, whose direct changes are not in the undo history.
            const auto before = imageOf (processor);
            c.call (processor);
            const auto after = imageOf (processor);

            // Rules out a row where neither the command nor the action did anything, which would
            // pass the next check.
            CHECK (after != before);
            CHECK (after == imageOf (twin));
            // Without a step there is nothing to undo, and the checks below would say nothing
            // about the command.
            REQUIRE (processor.canUndo());

            processor.undoLastAction();
            CHECK (imageOf (processor) == before);
            processor.redoLastAction();
            // Redo has to arrive at the same state as the first run of the command, not merely at
            // a similar one.
            CHECK (imageOf (processor) == after);
        }
    }
}

// Slices the same click pairs with two sensitivities, each on a processor of its own, and requires
// different slice positions.
TEST_CASE ("Onset slicing from the command uses the settings of the sensitivity it was given", "[editing][commands][slices][onsets]")
{
    // The twin comparison above holds only if sensitivities give different
    // slices on its click pairs: otherwise a command that dropped its
    // sensitivity would pass it.
    std::vector<std::vector<int>> slices;

    for (float sensitivity : { 0.25f, 1.0f })
    {
        Zorna processor;
        writeClickPairs (setUpMarkedZone (processor));
        processor.sliceByOnsets (0, 0, sensitivity);
        slices.push_back (cuesOf (zoneOf (processor)));
        // An empty result on one side would make the lists differ without showing that the
        // sensitivity had an effect on which onsets count.
        CHECK_FALSE (slices.back().empty());
    }

    // Asks only for a difference; which sensitivity finds more onsets is left open.
    CHECK (slices[0] != slices[1]);
}
