/*
 * Runs the processor's loop, view and selection commands on one zone and checks the marker fields
 * they leave together with the undo history. The first two tests work through tables: each case
 * builds a processor, writes the starting markers directly, takes an image of the state, runs one
 * command and compares the fields, and where a step was recorded also undoes it back to the image.
 * The later tests chain commands: zooming until nothing moves, selection changes, random mixes
 * with undo, and views that start out of range. Markers written directly bypass undo, so they must
 * be in place before the image is taken.
 */
#include "support/SampleEditorFixture.h"

#include <cmath>

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    // Writes the fields as given, with no limiting and no undo step, so a case can start from
    // exactly the view it names.
    void setView (Zone& z, double offset, double length)
    {
        z.view_offset = offset;
        z.view_length = length;
    }

    /** Every marker field a loop, selection or view edit may write is finite and in range. */
    void checkMarkersInRange (const Zone& z)
    {
        const int n = z.num_samples;

        for (double v : { z.view_offset, z.view_length, z.select_offset, z.select_length })
        {
            // The range checks below would also fail on NaN, but this one names the cause when a
            // test reports it.
            CHECK (std::isfinite (v));
            CHECK (v >= 0.0);
            CHECK (v <= 1.0);
        }

        // The sum of two fractions may round slightly above 1, so the end gets a tolerance that
        // the single fields do not need.
        CHECK (z.view_offset + z.view_length <= 1.0 + 1e-12);
        CHECK (z.select_offset + z.select_length <= 1.0 + 1e-12);
        CHECK (z.select_mode >= 0);
        CHECK (z.select_mode <= 2);
        CHECK (z.loop_mode >= 0);
        CHECK (z.loop_mode < numLoopModes);

        // Without frames the limits below contradict themselves: n - 1 would be -1 while the start
        // must be at least 0. Loop points are therefore judged only when there are samples.
        if (n > 0)
        {
            CHECK (z.loop_start >= 0);
            CHECK (z.loop_start <= n - 1);
            // The loop end lies one past the last looped frame, so it runs from 1 to n while the
            // start runs from 0 to n - 1. A one-frame zone can only hold 0 and 1.
            CHECK (z.loop_end >= 1);
            CHECK (z.loop_end <= n);
            CHECK (z.loop_start <= z.loop_end);
        }
    }
}

TEST_CASE ("Loop commands set the points, loop a one-shot zone forward and undo exactly", "[editing][loop]")
{
    // One row: the loop before, an optional preparation, the command, then the loop and the undo
    // description expected after it.
    struct Case
    {
        const char* what;
        int start, end, mode;
        std::function<void (Zone&)> prepare;
        std::function<void (Zorna&)> command;
        int startAfter, endAfter, modeAfter;
        const char* transaction;
    };

    const auto none = [] (Zone&) {};

    // Values are limited first and put in order second. A start of 99999 in 10000 frames becomes
    // 9999, which lies past the end at 2000, so the loop becomes 2000 to 9999. An end of -3
    // becomes 1, which lies before the start at 100, giving 1 to 100. Selecting 1000 frames from
    // frame 1000 loops 1000 to 2000, the end being exclusive. Only mode 0 is switched to 1; modes
    // 1 to 4 stay as they were.
    const std::vector<Case> cases {
        { "start on a one-shot zone", 0, 5000, 0, none, [] (Zorna& p) { p.setLoopStart (0, 0, 1000); }, 1000, 5000, 1, "change loop start" },
        { "start past the end swaps", 100, 2000, 2, none, [] (Zorna& p) { p.setLoopStart (0, 0, 3000); }, 2000, 3000, 2, "change loop start" },
        { "start limited to the last frame", 100, 2000, 1, none, [] (Zorna& p) { p.setLoopStart (0, 0, 99999); }, 2000, 9999, 1, "change loop start" },
        { "negative start", 100, 2000, 1, none, [] (Zorna& p) { p.setLoopStart (0, 0, -50); }, 0, 2000, 1, "change loop start" },
        { "end", 100, 2000, 4, none, [] (Zorna& p) { p.setLoopEnd (0, 0, 10000); }, 100, 10000, 4, "change loop end" },
        { "end not positive", 100, 2000, 1, none, [] (Zorna& p) { p.setLoopEnd (0, 0, -3); }, 1, 100, 1, "change loop end" },
        { "loop the selection", 0, 5000, 0, [] (Zone& z) { selectFrames (z, 1000, 1000); }, [] (Zorna& p) { p.loopSelection (0, 0); },
          1000, 2000, 1, "loop selection" },
        { "loop a selection up to the end", 0, 5000, 3, [] (Zone& z) { selectFrames (z, 9000, 1000); }, [] (Zorna& p) { p.loopSelection (0, 0); },
          9000, 10000, 3, "loop selection" },
    };

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.what)
        {
            // A new processor for each section keeps the undo history free of steps from other
            // rows.
            Zorna processor;
            auto& zone = setUpZone (processor, 10000);
            zone.loop_start = c.start;
            zone.loop_end = c.end;
            zone.loop_mode = c.mode;
            c.prepare (zone);
            // Taken after the preparation, so undo has to give back the prepared selection as well
            // as the old loop.
            const auto before = imageOf (processor);

            c.command (processor);
            const auto& z = zoneOf (processor);
            CHECK (z.loop_start == c.startAfter);
            CHECK (z.loop_end == c.endAfter);
            CHECK (z.loop_mode == c.modeAfter);
            CHECK (processor.getUndoDescription() == c.transaction);

            checkUndoAndRedo (processor, before);
        }
    }
}

TEST_CASE ("View commands zoom and scroll as the sample editor expects", "[editing][view]")
{
    // One row: the view before, an optional preparation, the command, whether it should record an
    // undo step, and the view expected after it.
    struct Case
    {
        const char* what;
        int frames;
        double offset, length;
        std::function<void (Zone&)> prepare;
        std::function<void (Zorna&)> command;
        bool changes;
        double offsetAfter, lengthAfter;
    };

    const auto none = [] (Zone&) {};
    // Builds a preparation that stores a selection. The returned lambda captures by value because
    // both parameters are gone by the time it runs.
    const auto selection = [] (double offset, double length) { return [=] (Zone& z) { z.select_offset = offset; z.select_length = length; }; };

    // Zooming halves or doubles the length and then keeps the view inside the sample. At a
    // position p the point under p stays put: zooming in at 1.5, limited to 1, moves the view 0 to
    // 0.5 to 0.25, since 0 + 0.5 - 0.25 = 0.25. A normal scroll moves by 1/32 of the view (0.5 /
    // 32 = 0.015625), a smooth one by 1/128. A selection of 0.0005 in 1000 frames is half a frame
    // and counts as none for zoomToSelection. The shortest view is one frame, here 0.001.
    const std::vector<Case> cases {
        { "zoom in on the whole sample", 1000, 0.0, 1.0, none, [] (Zorna& p) { p.zoomIn (0, 0); }, true, 0.25, 0.5 },
        { "zoom in again", 1000, 0.25, 0.5, none, [] (Zorna& p) { p.zoomIn (0, 0); }, true, 0.375, 0.25 },
        { "zoom in at a selection", 1000, 0.0, 1.0, selection (0.1, 0.2), [] (Zorna& p) { p.zoomIn (0, 0); }, true, 0.0, 0.5 },
        { "zoom in at the left edge", 1000, 0.5, 0.5, none, [] (Zorna& p) { p.zoomInAtPosition (0, 0, 0.0); }, true, 0.5, 0.25 },
        { "zoom in at a position clamped to the right edge", 1000, 0.0, 0.5, none, [] (Zorna& p) { p.zoomInAtPosition (0, 0, 1.5); }, true, 0.25, 0.25 },
        { "zoom out to the whole sample", 1000, 0.25, 0.5, none, [] (Zorna& p) { p.zoomOut (0, 0); }, true, 0.0, 1.0 },
        { "zoom out of the whole sample", 1000, 0.0, 1.0, none, [] (Zorna& p) { p.zoomOut (0, 0); }, false, 0.0, 1.0 },
        { "zoom out around a selection", 1000, 0.5, 0.25, selection (0.6, 0.0005), [] (Zorna& p) { p.zoomOut (0, 0); }, true, 0.5 - 0.25 * 0.60025, 0.5 },
        { "zoom out at a position", 1000, 0.5, 0.25, none, [] (Zorna& p) { p.zoomOutAtPosition (0, 0, 1.0); }, true, 0.25, 0.5 },
        { "zoom out full", 1000, 0.5, 0.25, none, [] (Zorna& p) { p.zoomOutFull (0, 0); }, true, 0.0, 1.0 },
        { "zoom to the selection", 1000, 0.0, 1.0, selection (0.125, 0.25), [] (Zorna& p) { p.zoomToSelection (0, 0); }, true, 0.125, 0.25 },
        { "zoom to no selection", 1000, 0.0, 1.0, selection (0.125, 0.0005), [] (Zorna& p) { p.zoomToSelection (0, 0); }, false, 0.0, 1.0 },
        { "zoom to a selection past the end", 1000, 0.0, 1.0, selection (0.75, 0.5), [] (Zorna& p) { p.zoomToSelection (0, 0); }, true, 0.75, 0.25 },
        { "forward", 1000, 0.0, 0.5, none, [] (Zorna& p) { p.moveViewForward (0, 0, false); }, true, 0.015625, 0.5 },
        { "forward smooth", 1000, 0.0, 0.5, none, [] (Zorna& p) { p.moveViewForward (0, 0, true); }, true, 0.00390625, 0.5 },
        { "forward at the end", 1000, 0.5, 0.5, none, [] (Zorna& p) { p.moveViewForward (0, 0, false); }, false, 0.5, 0.5 },
        { "backward", 1000, 0.5, 0.5, none, [] (Zorna& p) { p.moveViewBackward (0, 0, false); }, true, 0.484375, 0.5 },
        { "backward at the start", 1000, 0.0, 0.5, none, [] (Zorna& p) { p.moveViewBackward (0, 0, true); }, false, 0.0, 0.5 },
        { "to the end", 1000, 0.25, 0.25, none, [] (Zorna& p) { p.scrollViewToEnd (0, 0); }, true, 0.75, 0.25 },
        { "to the end of the whole sample", 1000, 0.0, 1.0, none, [] (Zorna& p) { p.scrollViewToEnd (0, 0); }, false, 0.0, 1.0 },
        { "to the start", 1000, 0.25, 0.25, none, [] (Zorna& p) { p.scrollViewToStart (0, 0); }, true, 0.0, 0.25 },
        { "to the start from the start", 1000, 0.0, 0.25, none, [] (Zorna& p) { p.scrollViewToStart (0, 0); }, false, 0.0, 0.25 },
        { "drag the view", 1000, 0.0, 0.25, none, [] (Zorna& p) { p.changeView (0, 0, 0.9, 0.25); }, true, 0.75, 0.25 },
        { "drag the view shorter than a frame", 1000, 0.0, 0.25, none, [] (Zorna& p) { p.changeView (0, 0, -0.5, 0.0); }, true, 0.0, 0.001 },
        { "drag the view to NaN", 1000, 0.0, 0.25, none, [] (Zorna& p) { p.changeView (0, 0, std::nan (""), 0.5); }, false, 0.0, 0.25 },
    };

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.what)
        {
            Zorna processor;
            auto& zone = setUpZone (processor, c.frames);
            setView (zone, c.offset, c.length);
            c.prepare (zone);
            const auto before = imageOf (processor);

            c.command (processor);
            const auto& z = zoneOf (processor);
            // Approx alone is relative and leaves no room around an expected 0, so the margin adds
            // an absolute tolerance for those rows.
            CHECK (z.view_offset == Approx (c.offsetAfter).margin (1e-12));
            CHECK (z.view_length == Approx (c.lengthAfter).margin (1e-12));
            // The history was empty before the command, so this tells whether the command recorded
            // a step. One that leaves the view as it was, or is given NaN, must not add an entry
            // that undoes nothing.
            CHECK (processor.canUndo() == c.changes);

            if (c.changes)
            {
                processor.undoLastAction();
                CHECK (imageOf (processor) == before);
            }
        }
    }
}

// With 100 frames the shortest view is 0.01. The length halves from 1 down to 0.015625, the next
// half would be too short and stops at 0.01, and from there further zooms only move the offset
// towards 0.99.
TEST_CASE ("Zooming in stops at one frame and then walks to the end", "[editing][view]")
{
    Zorna processor;
    setUpZone (processor, 100);
    int steps = 0;

    // The limit ends the test with a failure instead of a hang if the view never settles.
    for (; steps < 1000; ++steps)
    {
        const auto offset = zoneOf (processor).view_offset;
        const auto length = zoneOf (processor).view_length;
        // Opens a transaction by hand for each zoom, because the undo manager groups actions
        // performed without one.
        processor.getUndoManager().beginNewTransaction();
        processor.zoomIn (0, 0);

        // Exact comparison is intended: the loop ends at the first zoom that changes neither
        // field. That last call skips the checks below, which hold only for zooms that moved the
        // view.
        if (zoneOf (processor).view_offset == offset && zoneOf (processor).view_length == length)
            break;

        CHECK (zoneOf (processor).view_length >= 0.01);
        // The offset must grow strictly at each step; together with its upper limit this is what
        // brings the loop to an end.
        CHECK (zoneOf (processor).view_offset > offset);
    }

    CHECK (steps < 1000);
    // Exact, since one frame of 100 is a single division that rounds to the same double as the
    // literal. The offset is the result of many steps and is compared approximately.
    CHECK (zoneOf (processor).view_length == 0.01);
    CHECK (zoneOf (processor).view_offset == Approx (0.99));
}

TEST_CASE ("Selection commands set fractions within the sample and modes within the channels", "[editing][selection]")
{
    Zorna processor;
    setUpZone (processor, 1000, 2);
    const auto before = imageOf (processor);

    // Two channels allow modes up to 2, so 7 is limited to 2 while the fractions are stored
    // unchanged.
    processor.changeSelection (0, 0, 0.25, 0.5, 7);
    CHECK (zoneOf (processor).select_offset == 0.25);
    CHECK (zoneOf (processor).select_length == 0.5);
    CHECK (zoneOf (processor).select_mode == 2);

    // The offset is kept and the length gives way: 0.75 + 0.5 would reach 1.25, so the length is
    // cut to 1 - 0.75 = 0.25.
    processor.changeSelection (0, 0, 0.75, 0.5, 1);       // would end past the sample
    CHECK (zoneOf (processor).select_offset == 0.75);
    CHECK (zoneOf (processor).select_length == 0.25);
    CHECK (zoneOf (processor).select_mode == 1);
    CHECK (processor.getUndoDescription() == "change selection");

    processor.selectAll (0, 0, 0);
    CHECK (zoneOf (processor).select_offset == 0.0);
    CHECK (zoneOf (processor).select_length == 1.0);
    CHECK (processor.getUndoDescription() == "select all");

    processor.selectAll (0, 0, 0);                         // the selection it already has: no step
    CHECK (processor.getUndoDescription() == "select all");
    // Three commands changed the selection, yet two undos must reach the start and empty the
    // history. The first takes back selectAll, the second both changeSelection calls, which
    // therefore have to share one step.
    processor.undoLastAction();
    processor.undoLastAction();
    CHECK (imageOf (processor) == before);
    CHECK_FALSE (processor.canUndo());

    processor.selectNone (0, 0);                           // nothing selected already: no step
    CHECK_FALSE (processor.canUndo());
}

// Applies 300 random commands to each shape of zone, with undos mixed in, and checks the ranges
// after each round. It does not predict single results; it looks for combinations that leave a
// field out of range or a step that does not undo exactly.
TEST_CASE ("Loop, selection and view commands on zones of 0, 1 and many frames keep every field finite and in range", "[editing][loop][view][selection]")
{
    const double nan = std::nan ("");
    // Arguments include NaN, negative values and numbers far past the end, such as frame 1 << 30
    // in a zone of at most 123457 frames.
    const std::vector<std::function<void (Zorna&)>> commands {
        [] (Zorna& p) { p.setLoopStart (0, 0, 5); },
        [] (Zorna& p) { p.setLoopStart (0, 0, -5); },
        [] (Zorna& p) { p.setLoopEnd (0, 0, 0); },
        [] (Zorna& p) { p.setLoopEnd (0, 0, 1 << 30); },
        [] (Zorna& p) { p.loopSelection (0, 0); },
        [nan] (Zorna& p) { p.changeSelection (0, 0, nan, 0.5, 0); },
        [nan] (Zorna& p) { p.changeSelection (0, 0, 0.3, nan, -4); },
        [] (Zorna& p) { p.changeSelection (0, 0, -1.0, 3.0, 2); },
        [] (Zorna& p) { p.selectAll (0, 0, 1); },
        [] (Zorna& p) { p.selectNone (0, 0); },
        [nan] (Zorna& p) { p.changeView (0, 0, nan, nan); },
        [] (Zorna& p) { p.changeView (0, 0, 2.0, -1.0); },
        [] (Zorna& p) { p.zoomIn (0, 0); },
        [nan] (Zorna& p) { p.zoomInAtPosition (0, 0, nan); },
        [] (Zorna& p) { p.zoomOut (0, 0); },
        [] (Zorna& p) { p.zoomOutAtPosition (0, 0, -3.0); },
        [] (Zorna& p) { p.zoomToSelection (0, 0); },
        [] (Zorna& p) { p.zoomOutFull (0, 0); },
        [] (Zorna& p) { p.moveViewForward (0, 0, false); },
        [] (Zorna& p) { p.moveViewBackward (0, 0, true); },
        [] (Zorna& p) { p.scrollViewToStart (0, 0); },
        [] (Zorna& p) { p.scrollViewToEnd (0, 0); },
    };

    for (int frames : { 0, 1, 2, 1000, 123457 })
    {
        for (int channels : { 0, 1, 2 })
        {
            // Frames need at least one channel to live in, so this pairing is left out. Zero
            // frames are still tried with 0, 1 and 2 channels, which makes 11 zones in all.
            if (frames > 0 && channels == 0)
                continue;

            INFO (frames << " frames, " << channels << " channels");
            Zorna processor;
            auto& zone = setUpZone (processor, frames, channels);
            zone.select_offset = 0.25;
            zone.select_length = frames > 0 ? 0.5 : 0.0;
            zone.loop_mode = 2;
            const auto start = imageOf (processor);
            // Seeding from the shape makes a failure repeat on the next run with the same
            // commands.
            juce::Random random (frames + channels);

            for (int round = 0; round < 300; ++round)
            {
                commands[(size_t) random.nextInt ((int) commands.size())] (processor);

                // About one round in five also undoes, even if the history is empty, so later
                // commands start from restored states too.
                if (random.nextInt (5) == 0)
                    processor.undoLastAction();

                checkMarkersInRange (zoneOf (processor));
            }

            if (frames == 0)
            {
                // Nothing can be edited without frames: no step, no change.
                CHECK_FALSE (processor.canUndo());
            }

            // Goes back through the whole history. The comparison below holds only if no step was
            // dropped and each one restored exactly what it changed.
            while (processor.canUndo())
                processor.undoLastAction();

            CHECK (imageOf (processor) == start);
        }
    }
}

// Here the stored view itself is broken, not the arguments. The command has to repair it and
// record that as a step, unlike a NaN argument to changeView on a sound view, which is ignored.
TEST_CASE ("View commands on a zone with a damaged view give a view in range", "[editing][view]")
{
    const std::vector<std::function<void (Zorna&)>> commands {
        [] (Zorna& p) { p.zoomIn (0, 0); },
        [] (Zorna& p) { p.zoomInAtPosition (0, 0, 0.5); },
        [] (Zorna& p) { p.zoomOut (0, 0); },
        [] (Zorna& p) { p.zoomOutAtPosition (0, 0, 0.5); },
        [] (Zorna& p) { p.changeView (0, 0, 0.5, 0.25); },
    };

    for (size_t i = 0; i < commands.size(); ++i)
    {
        Zorna processor;
        auto& zone = setUpZone (processor, 1000);
        // NaN survives ordinary arithmetic, and a length of 7 is seven times the whole sample, so
        // a command that only scaled or shifted these values would fail the range check.
        zone.view_offset = std::nan ("");
        zone.view_length = 7.0;
        commands[i] (processor);
        INFO ("command " << i);
        CHECK (processor.canUndo());
        checkMarkersInRange (zoneOf (processor));
    }
}
