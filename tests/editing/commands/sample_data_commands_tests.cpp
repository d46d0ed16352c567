// The sample editor's commands that edit sample data or the clipboard, tested
// through the processor: what each logs, the undo step it leaves, that it runs
// the edit it stands for, and what it does when there is nothing to edit.

#include "support/SampleEditorFixture.h"
#include "editing/actions/ClipboardActions.h"
#include "editing/actions/LengthActions.h"
#include "editing/actions/ResampleActions.h"
#include "editing/actions/WaveChangeActions.h"

#include <algorithm>

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    /** Program 0: one stereo zone of 10000 frames with a forward loop, three
        slices, frames 2000..2999 selected and a zoomed view; the clipboard holds
        300 frames of it. */
    Zone& setUpEditedZone (Zorna& processor)
    {
        // Two channels give the channel swap something to exchange.
        auto& zone = setUpZone (processor, 10000, 2);
        zone.loop_mode = 1;
        // The loop from 1000 to 5000 encloses the selected frames 2000..2999, so an edit that
        // changes the length there has a loop point on either side of it.
        zone.loop_start = 1000;
        zone.loop_end = 5000;
        zone.loop_crossfade_len = 1.0f;
        // One slice lies before the selection, one inside it and one after it, so an edit of the
        // selected frames meets all three cases.
        setCues (zone, { 100, 2500, 7000 });
        selectFrames (zone, 2000, 1000);
        zone.view_offset = 0.25;
        zone.view_length = 0.5;
        // The clip has 300 frames and the selection 1000, so a copy of the selection must alter
        // the clipboard, and a paste over it must alter the length. This direct call must leave no
        // undo step, because the check on the copy command expects an empty history.
        processor.copyToClipboard (&zone, 500, 300, 0);
        return zone;
    }

    /** Silent frames at both ends, for the trimming of silence. */
    using Call = std::function<void (Zorna&, int program, int zone)>;
    // One row of the table that both table-driven tests below walk through. A row pairs a
    // processor command with the action it should run, so that the two results can be compared.
    struct Command
    {
        const char* line;                         // after "Zorna> SampleEditor: "
        // Program and zone are parameters so that the refusal test can pass indices that do not
        // exist.
        Call call;
        const char* transaction;                  // nullptr: never an undo step
        // Builds the action for the processor it is given. The test performs it directly on a
        // second processor, without going through the command.
        MakeAction action;                        // the edit the command stands for
        // May be empty. Calling an empty std::function throws, so test it before the call.
        std::function<void (Zone&)> prepare;      // beyond setUpEditedZone
    };

    // The table is a function-local static because Catch2 enters the test case again for each
    // section: it is built once, and the returned reference stays valid for all runs.
    const std::vector<Command>& commands()
    {
        // Two insert silence rows and two fade in rows pin down how numbers are logged: 1.0 / 3.0
        // appears as 0.333333 and 0.00001 as 1e-05. The line text is also the key by which the
        // refusal test picks commands, so a changed text must be changed there too. The crossfade
        // row needs loop_mode 5, since the forward loop from setUpEditedZone makes that command
        // refuse without logging.
        static const std::vector<Command> all {
            { "Cut sample...", [] (Zorna& p, int pr, int z) { p.cutSelection (pr, z); }, "cut selection", makes<ActionEditCut>(), {} },
            { "Copy sample...", [] (Zorna& p, int pr, int z) { p.copySelection (pr, z); }, nullptr, makes<ActionEditCopy>(), {} },
            { "Paste sample...", [] (Zorna& p, int pr, int z) { p.pasteSelection (pr, z); }, "paste selection", makes<ActionEditPaste>(), {} },
            { "Mix paste sample...", [] (Zorna& p, int pr, int z) { p.mixPasteSelection (pr, z); }, "mix paste selection", makes<ActionEditMixPaste>(), {} },
            { "Trim sample...", [] (Zorna& p, int pr, int z) { p.trimToSelection (pr, z); }, "trim selection", makes<ActionEditTrim>(), {} },
            { "Trim Silence...", [] (Zorna& p, int pr, int z) { p.trimSilence (pr, z); }, "trim Silence", makes<ActionTrimSilence>(), silenceEnds },
            { "Insert silence of 2.5s...", [] (Zorna& p, int pr, int z) { p.insertSilence (pr, z, 2.5); }, "insert silence",
              makes<ActionInsertSilence> (2.5), {} },
            { "Insert silence of 0.333333s...", [] (Zorna& p, int pr, int z) { p.insertSilence (pr, z, 1.0 / 3.0); }, "insert silence",
              makes<ActionInsertSilence> (1.0 / 3.0), {} },
            { "Reverse sample...", [] (Zorna& p, int pr, int z) { p.reverseSelection (pr, z); }, "reverse selection", makes<ActionReverse>(), {} },
            { "Invert sample polarity...", [] (Zorna& p, int pr, int z) { p.invertSelection (pr, z); }, "invert selection", makes<ActionInvert>(), {} },
            { "Swap sample channels...", [] (Zorna& p, int pr, int z) { p.swapChannels (pr, z); }, "swap channels", makes<ActionSwapChannels>(), {} },
            { "Remove DC offset...", [] (Zorna& p, int pr, int z) { p.removeDcOffset (pr, z); }, "remove DC", makes<ActionRemoveDC>(), {} },
            { "Mute sample...", [] (Zorna& p, int pr, int z) { p.muteSelection (pr, z); }, "mute selection", makes<ActionMute>(), {} },
            { "Volume normalization...", [] (Zorna& p, int pr, int z) { p.normalizeSelection (pr, z); }, "normalize selection", makes<ActionNormalize>(), {} },
            { "Volume fade in with shape 0.3...", [] (Zorna& p, int pr, int z) { p.fadeInSelection (pr, z, 0.3); }, "fade in selection",
              makes<ActionFadeIn> (0.3), {} },
            { "Volume fade in with shape 1e-05...", [] (Zorna& p, int pr, int z) { p.fadeInSelection (pr, z, 0.00001); }, "fade in selection",
              makes<ActionFadeIn> (0.00001), {} },
            { "Volume fade out with shape 0.75...", [] (Zorna& p, int pr, int z) { p.fadeOutSelection (pr, z, 0.75); }, "fade out selection",
              makes<ActionFadeOut> (0.75), {} },
            { "Resample...", [] (Zorna& p, int pr, int z) { p.resampleZone (pr, z, 22050.0); }, "resample",
              makes<ActionResampleZone> (22050.0), {} },
            { "Apply Crossfade...", [] (Zorna& p, int pr, int z) { p.applyLoopCrossfade (pr, z); }, "Apply Crossfade",
              makes<ActionBurnCrosssfade>(), [] (Zone& zone) { zone.loop_mode = 5; } },
        };

        return all;
    }

    // Goes through juce::String to compare the text; == on two const char* would compare
    // addresses.
    bool isCrossfade (const Command& c)     { return juce::String (c.line) == "Apply Crossfade..."; }

    // Flattens the clipboard into one vector that == can compare: the channel count first, then
    // the samples channel by channel. A two-channel clip of 300 frames gives 1 + 2 * 300 = 601
    // values.
    std::vector<float> clipboardOf (const Zorna& processor)
    {
        std::vector<float> out;
        const auto& clip = processor.getClipboard();
        // The -1 keeps "no clipboard data" distinct from a clip that has zero channels.
        out.push_back ((float) (processor.hasClipboardData() ? clip.getNumChannels() : -1));

        if (processor.hasClipboardData())
            for (int ch = 0; ch < clip.getNumChannels(); ++ch)
                out.insert (out.end(), clip.getReadPointer (ch), clip.getReadPointer (ch) + clip.getNumSamples());

        return out;
    }

    // Covers program 0 only, which is where setUpEditedZone puts its zone. The refusal test takes
    // the image of the whole processor instead, so an edit that landed elsewhere would show as
    // well.
    std::string programImage (Zorna& processor)     { return imageOf (*processor.getProgramRecord (0)); }
}

// Two processors start from the same state; one gets the bare action, the other the command. Equal
// program images and clipboards then show that the command ran that action with those arguments,
// and the images taken around the call are what undo and redo are measured against.
TEST_CASE ("Each sample data command logs its request, runs its edit in a step of its name, and undo and redo give the sample back bit for bit",
           "[editing][commands][undo]")
{
    for (const auto& c : commands())
    {
        // Both processors are created inside the section, so no history or clipboard carries over
        // from one command to the next.
        DYNAMIC_SECTION (c.line)
        {
            // The same edit, made by the action itself on a twin processor.
            Zorna twin;
            auto& twinZone = setUpEditedZone (twin);

            if (c.prepare)
                c.prepare (twinZone);

            // If the action itself fails there is nothing to compare with, so the section stops
            // here.
            REQUIRE (c.action (twin)->perform());

            Zorna processor;
            auto& zone = setUpEditedZone (processor);

            if (c.prepare)
                c.prepare (zone);

            // Taken after prepare, which writes to the zone directly: undo has to return to the
            // prepared zone and not to the one setUpEditedZone built.
            const auto before = programImage (processor);
            const auto clipboardBefore = clipboardOf (processor);
            const auto lines = sampleEditorLogLinesOf ([&] { c.call (processor, 0, 0); });

            // Comparing the whole array also rules out a second line.
            CHECK (lines == juce::StringArray { juce::String ("Zorna> SampleEditor: ") + c.line });
            const auto after = programImage (processor);
            // Either change counts, because a copy alters the clipboard alone. Without this check
            // a command and an action that both did nothing would pass the comparison with the
            // twin. The inner parentheses are needed because Catch2 cannot take an expression with
            // || apart.
            CHECK ((after != before || clipboardOf (processor) != clipboardBefore));
            CHECK (after == programImage (twin));
            CHECK (clipboardOf (processor) == clipboardOf (twin));

            if (c.transaction == nullptr)
            {
                CHECK_FALSE (processor.canUndo());
            }
            else
            {
                CHECK (processor.getUndoDescription() == c.transaction);
                // A count above 1 would mean that the command added something to its step besides
                // the edit.
                CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 1);

                processor.undoLastAction();
                CHECK (programImage (processor) == before);
                // The clipboard is part of what undo must leave as it was, beside the program.
                CHECK (clipboardOf (processor) == clipboardBefore);
                // One undo has to empty the history, so the command cannot have split its work
                // into two steps.
                CHECK_FALSE (processor.canUndo());

                processor.redoLastAction();
                CHECK (programImage (processor) == after);
                CHECK (clipboardOf (processor) == clipboardOf (twin));
                // After redo the step is back on the undo side under the same name.
                CHECK (processor.getUndoDescription() == c.transaction);
            }
        }
    }
}

// Runs the commands of the same table in states where they must refuse. A refused command may log
// its request, but it must leave the processor, the clipboard and the undo history as they were.
TEST_CASE ("Sample data commands that find nothing to edit log and leave no undo step", "[editing][commands][undo]")
{
    // A state of the processor together with the indices to call with and the commands expected to
    // refuse there.
    struct Situation
    {
        const char* what;
        int program, zone;
        std::function<void (Zorna&)> setUp;
        std::function<bool (const Command&)> refused;   // the commands this situation makes fail
        bool crossfadeLogs;                             // the crossfade bake checks the zone before it logs
    };

    const auto all = [] (const Command&) { return true; };
    // Makes a predicate that is true for the commands with the given log lines. The lines are
    // copied into a vector that the lambda holds by value, because the array behind an
    // initializer_list is gone once the call is over.
    const auto named = [] (std::initializer_list<const char*> lines)
    {
        // juce::String makes the later search compare text and not pointers.
        std::vector<juce::String> list (lines.begin(), lines.end());
        return [list] (const Command& c) { return std::find (list.begin(), list.end(), juce::String (c.line)) != list.end(); };
    };

    // The index rows set loop_mode 5 so that the crossfade is refused for its index and not for
    // its loop mode. The row without samples clears the clipboard too, or the paste commands would
    // still have something to insert. There the zone itself exists, so the crossfade gets past its
    // check and logs before it fails.
    const std::vector<Situation> situations {
        { "program index 128", 128, 0, [] (Zorna& p) { setUpEditedZone (p).loop_mode = 5; }, all, false },
        { "program index -1", -1, 0, [] (Zorna& p) { setUpEditedZone (p).loop_mode = 5; }, all, false },
        { "zone index past the end", 0, 1, [] (Zorna& p) { setUpEditedZone (p).loop_mode = 5; }, all, false },
        { "zone index -1", 0, -1, [] (Zorna& p) { setUpEditedZone (p).loop_mode = 5; }, all, false },
        { "a zone without samples and an empty clipboard", 0, 0,
          [] (Zorna& p) { setUpZone (p, 0, 0).loop_mode = 5; p.clearClipboard(); }, all, true },
        { "nothing selected", 0, 0, [] (Zorna& p) { setUpEditedZone (p).select_length = 0.0; },
          named ({ "Cut sample...", "Copy sample...", "Trim sample...", "Insert silence of 2.5s...", "Insert silence of 0.333333s..." }), false },
        { "an empty clipboard", 0, 0, [] (Zorna& p) { setUpEditedZone (p); p.clearClipboard(); },
          named ({ "Paste sample...", "Mix paste sample..." }), false },
        { "a loop that does not crossfade", 0, 0, [] (Zorna& p) { setUpEditedZone (p).loop_mode = 1; }, isCrossfade, false },
    };

    for (const auto& s : situations)
    {
        for (const auto& c : commands())
        {
            // A command the situation does not name is left out without a section; the table makes
            // no claim about what it does there.
            if (! s.refused (c))
                continue;

            DYNAMIC_SECTION (s.what << ": " << c.line)
            {
                Zorna processor;
                s.setUp (processor);
                const auto before = imageOf (processor);
                const auto clipboardBefore = clipboardOf (processor);
                const auto lines = sampleEditorLogLinesOf ([&] { c.call (processor, s.program, s.zone); });

                // The crossfade is the one command here that may stay silent: it logs only when
                // its check of the zone has passed.
                if (isCrossfade (c) && ! s.crossfadeLogs)
                    CHECK (lines.isEmpty());
                else
                    CHECK (lines == juce::StringArray { juce::String ("Zorna> SampleEditor: ") + c.line });

                CHECK_FALSE (processor.canUndo());
                CHECK (imageOf (processor) == before);

                // A copy that finds nothing to copy keeps the clipboard as it was.
                CHECK (clipboardOf (processor) == clipboardBefore);
            }
        }
    }
}

// A copy changes no sample data, so it must neither open a step, nor end a run of calls being
// gathered, nor drop what can be redone. Each section covers one of these.
TEST_CASE ("Copying the selection never touches the undo history", "[editing][commands][undo]")
{
    SECTION ("the copy fills the clipboard and leaves no step")
    {
        Zorna processor;
        auto& zone = setUpEditedZone (processor);
        processor.selectAll (0, 0, 1);
        // 0.125 * 10000 = 1250 and 0.0625 * 10000 = 625. Both fractions are exact in binary, so no
        // rounding can shift the frames.
        processor.changeSelection (0, 0, 0.125, 0.0625, 2);     // frames 1250..1874 of the second channel
        processor.copySelection (0, 0);

        CHECK (processor.getUndoDescription() == "select all");
        // The two actions are select all and the selection change that joined it. A copy that
        // opened or joined a step would alter the name or this count.
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 2);
        REQUIRE (processor.hasClipboardData());
        const auto& clip = processor.getClipboard();
        CHECK (clip.getNumChannels() == 1);
        // Must hold before the next check, which reads 625 floats through a raw pointer.
        REQUIRE (clip.getNumSamples() == 625);
        CHECK (std::vector<float> (clip.getReadPointer (0), clip.getReadPointer (0) + 625)
               == std::vector<float> (zone.get_channel_data (1) + 1250, zone.get_channel_data (1) + 1875));
    }

    SECTION ("a view drag goes on across a copy")
    {
        Zorna processor;
        setUpEditedZone (processor);
        processor.changeView (0, 0, 0.1, 0.5);
        processor.copySelection (0, 0);
        processor.changeView (0, 0, 0.2, 0.5);

        CHECK (processor.getUndoDescription() == "view change");
        // Two actions in one step show that the second view change still joined the first.
        CHECK (processor.getUndoManager().getNumActionsInCurrentTransaction() == 2);
        processor.undoLastAction();
        // One undo goes back past both view changes to the offset of setUpEditedZone, not to 0.1.
        CHECK (zoneOf (processor).view_offset == 0.25);
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("an undone edit can still be redone after a copy")
    {
        Zorna processor;
        setUpEditedZone (processor);
        processor.reverseSelection (0, 0);
        const auto reversed = programImage (processor);
        processor.undoLastAction();
        // A juce::UndoManager drops its redo history when a new action is performed, so a copy
        // sent through it would lose the undone reverse.
        processor.copySelection (0, 0);

        REQUIRE (processor.canRedo());
        CHECK (processor.getRedoDescription() == "reverse selection");
        processor.redoLastAction();
        CHECK (programImage (processor) == reversed);
    }
}

TEST_CASE ("With undo off the sample data commands edit at once and leave no history", "[editing][commands][undo]")
{
    Zorna processor;
    const auto& original = setUpEditedZone (processor);
    // A copy of the frames, because the commands below change the zone's own data.
    const std::vector<float> frames (original.get_channel_data (0), original.get_channel_data (0) + original.num_samples);
    processor.setUndoEnabled (false);

    const auto lines = sampleEditorLogLinesOf ([&]
    {
        processor.copySelection (0, 0);      // frames 2000..2999
        processor.cutSelection (0, 0);       // leaves frame 2000 selected
        processor.pasteSelection (0, 0);     // puts them back in place of frame 2000
        processor.fadeOutSelection (0, 0, 0.5);
        // The zone still has loop_mode 1, so this call is refused without a line, and four lines
        // are expected from five calls.
        processor.applyLoopCrossfade (0, 0); // forward loop: not logged
    });

    // Switched on again before the history is asked about, so that a false answer cannot come from
    // undo being off.
    processor.setUndoEnabled (true);

    CHECK (lines == juce::StringArray { "Zorna> SampleEditor: Copy sample...",
                                        "Zorna> SampleEditor: Cut sample...",
                                        "Zorna> SampleEditor: Paste sample...",
                                        "Zorna> SampleEditor: Volume fade out with shape 0.5..." });
    CHECK_FALSE (processor.canUndo());

    // 10000 - 1000 cut, then the one-frame selection at the cut point replaced by 1000.
    const auto& zone = zoneOf (processor);
    CHECK (zone.num_samples == 9999);
    // The paste leaves its own 1000 frames selected, and these are the frames the fade out then
    // works on.
    CHECK (zone.select_offset == 2000.0 / 9999.0);
    CHECK (zone.select_length == 1000.0 / 9999.0);
    const float* data = zone.get_channel_data (0);
    // The last frame before the cut, which neither the paste nor the fade may touch.
    CHECK (data[1999] == frames[1999]);
    CHECK (std::abs (data[2000]) < std::abs (frames[2000]));    // the pasted frames fade out
    CHECK (std::abs (data[2999]) < 1.0e-3f);
    // After the cut, old frame 3000 sits at index 2000 and is replaced by the paste. Old frame
    // 3001 moves from index 2001 to 2001 - 1 + 1000 = 3000.
    CHECK (data[3000] == frames[3001]);                         // the frame at the cut point was pasted over
}
