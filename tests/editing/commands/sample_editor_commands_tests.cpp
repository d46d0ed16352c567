#include "support/SampleEditorFixture.h"

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    /** A zone of 10000 frames with a loop, three slices, a selection and a zoomed view. */
    Zone& setUpMarkedZone (Zorna& processor)
    {
        auto& zone = setUpZone (processor, 10000, 2);
        zone.loop_mode = 0;
        zone.loop_start = 0;
        zone.loop_end = 5000;
        setCues (zone, { 100, 3000, 7000 });
        zone.midi_keycents = 0;
        selectFrames (zone, 2000, 1000);
        zone.view_offset = 0.25;
        zone.view_length = 0.5;
        return zone;
    }

    struct LogCase
    {
        std::function<void (Zorna&)> command;
        const char* line;
        const char* transaction;     // nullptr: the command leaves no step here
    };
}

TEST_CASE ("Every sample editor command logs its request and names its undo step", "[editing][commands]")
{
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
            REQUIRE (lines.size() >= 1);
            CHECK (lines[0] == juce::String ("Zorna> SampleEditor: ") + c.line);

            if (c.transaction != nullptr)
                CHECK (processor.getUndoDescription() == c.transaction);
            else
                CHECK_FALSE (processor.canUndo());
        }
    }
}

TEST_CASE ("Zoom positions are clamped before they reach the view", "[editing][commands]")
{
    struct Case { double position; bool zoomIn; double offsetAfter; };

    for (const auto& c : { Case { -0.25, true, 0.25 }, Case { 1.5, true, 0.375 }, Case { -3.0, false, 0.25 }, Case { 7.0, false, 0.0 } })
    {
        Zorna processor;
        setUpMarkedZone (processor).view_length = 0.25;      // view 0.25..0.5

        if (c.zoomIn)
            processor.zoomInAtPosition (0, 0, c.position);
        else
            processor.zoomOutAtPosition (0, 0, c.position);

        CHECK (zoneOf (processor).view_offset == c.offsetAfter);
    }
}

TEST_CASE ("Gesture commands gather a run of calls into one undo step", "[editing][commands][undo]")
{
    SECTION ("a drag of the loop start is one step, logged once, undone to where it began")
    {
        Zorna processor;
        setUpMarkedZone (processor);
        const auto before = imageOf (processor);

        const auto lines = sampleEditorLogLinesOf ([&]
        {
            for (int i = 1; i <= 10; ++i)
                processor.setLoopStart (0, 0, 100 * i);
        });

        CHECK (lines == juce::StringArray { "Zorna> SampleEditor: Change loop start position..." });
        CHECK (zoneOf (processor).loop_start == 1000);
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 10);
        processor.undoLastAction();
        CHECK (imageOf (processor) == before);
        CHECK_FALSE (processor.canUndo());

        processor.redoLastAction();
        CHECK (zoneOf (processor).loop_start == 1000);
        CHECK (zoneOf (processor).loop_mode == 1);

        // After an undo or redo the next drag begins a step of its own.
        processor.setLoopStart (0, 0, 50);
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 1);
    }

    struct Run { const char* what; std::vector<std::function<void (Zorna&)>> calls; std::vector<const char*> steps; };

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
            const auto before = imageOf (processor);

            for (const auto& call : run.calls)
                call (processor);

            std::vector<juce::String> steps;

            while (processor.canUndo())
            {
                steps.insert (steps.begin(), processor.getUndoDescription());
                processor.undoLastAction();
            }

            CHECK (steps == std::vector<juce::String> (run.steps.begin(), run.steps.end()));
            CHECK (imageOf (processor) == before);
        }
    }
}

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

    CHECK (lines == juce::StringArray { "Zorna> SampleEditor: Change loop start position...",
                                        "Zorna> SampleEditor: Change loop start position...",
                                        "Zorna> SampleEditor: Zoom in...",
                                        "Zorna> SampleEditor: Zoom in...",
                                        "Zorna> SampleEditor: Insert slice at sample 5000..." });
    CHECK (zoneOf (processor).loop_start == 300);
    CHECK (zoneOf (processor).view_length == 0.125);
    CHECK (cuesOf (zoneOf (processor)) == std::vector<int> { 100, 3000, 5000, 7000 });
    CHECK_FALSE (processor.canUndo());
    processor.setUndoEnabled (true);
}
