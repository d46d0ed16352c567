// The sample editor's 67 commands: their table (names, categories, keys) with
// their enabled and ticked states in every state of the editor, the names built
// when asked, keys typed into the real window (also as US and German layouts
// report shifted characters), the deletion of several zones with its one undo
// step, the zone toggles, and the hosted plug-in commands.

#include "support/SampleEditorCommandFixture.h"
#include "support/MenuDriver.h"
#include "support/WindowManager.h"
#include "editor/commands/EditorCommandIds.h"

using namespace guitest;
using namespace sampleeditorcommands;

namespace
{
    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS, so the table follows
    // the platform's habit.
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    // The text character is left at 0, which JUCE's comparison of key presses treats as matching
    // any character; only the key code and the modifiers have to agree.
    juce::KeyPress key (int code, int mods = 0)     { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }

    // The order matters: a case's position here is also its position in caseNames and in the digit
    // strings of each table row. A new case needs a name and one more digit in both strings of
    // every row.
    constexpr CommandCase allCases[] = { CommandCase::emptyProgram, CommandCase::monoZone, CommandCase::stereoSelection,
                                         CommandCase::severalZones, CommandCase::instrument, CommandCase::instrumentAndEffect };
    const char* const caseNames[] = { "empty program", "one mono zone", "stereo zone with a selection",
                                      "several zones selected", "hosted instrument", "hosted instrument and effect" };

    // What one command should report. Each digit belongs to one case: undo's "001010" means
    // enabled at positions 2 and 4, the stereo zone with a selection and the hosted instrument,
    // and disabled in the other four.
    struct Row
    {
        juce::CommandID id;
        const char* name;            // "" for the names built when asked
        const char* category;
        // A default key, written {} in the table, is invalid and stands for a command that has no
        // key assigned.
        juce::KeyPress key;
        const char* enabled;         // per case, in the order of allCases
        // Uses the same columns as enabled. A command can be ticked while it is disabled, so the
        // two are checked separately.
        const char* ticked;
    };

    //                                                                                         E M S N H F
    const Row table[] = {
        { loadBank, "Load Bank...", "File", {}, "111111", "000000" },
        { saveBankAs, "Save Bank As...", "File", {}, "111111", "000000" },
        { resetBank, "Reset Bank", "File", {}, "111111", "000000" },
        { loadProgram, "Load Program...", "File", key ('Q', ctrl | shift), "111111", "000000" },
        { saveProgramAs, "Save Program As...", "File", key ('S', ctrl | shift), "111111", "000000" },
        { resetProgram, "Reset Program", "File", key ('K', ctrl | shift), "111111", "000000" },
        { renameProgram, "Rename Program", "File", key ('R', ctrl | shift), "111111", "000000" },
        { exportProgramSfz16, "Export Program to 16bit SFZ...", "File", key ('O', ctrl | shift), "111111", "000000" },
        { exportProgramSfz24, "Export Program to 24bit SFZ...", "File", {}, "111111", "000000" },
        { loadSample, "Load Sample...", "Zone", key ('Q', ctrl), "111111", "000000" },
        { replaceSample, "Replace Sample...", "Zone", {}, "011111", "000000" },
        { addNewZone, "Add New Zone", "Zone", key ('N', ctrl), "111111", "000000" },
        { renameZone, "Rename Zone", "Zone", key ('R', ctrl), "011111", "000000" },
        { duplicateZone, "Duplicate Zone", "Zone", key ('H', ctrl), "011111", "000000" },
        { deleteZone, "Delete Zone", "Zone", key ('K', ctrl), "011111", "000000" },
        { deleteAllZones, "Delete All Zones", "Zone", key ('J', ctrl), "011111", "000000" },
        { exportZonesWav, "Export Zones to WAV...", "Zone", key ('O', ctrl), "111111", "000000" },
        { undo, "", "Editing", key ('Z', ctrl), "001010", "000000" },
        { redo, "", "Editing", key ('Z', ctrl | shift), "001000", "000000" },
        { repeat, "", "Editing", key ('W', ctrl), "000010", "000000" },
        { undoEnabled, "Undo Enabled", "Editing", {}, "111111", "111011" },
        { cut, "Cut", "Editing", key ('X', ctrl), "001000", "000000" },
        { copy, "Copy", "Editing", key ('C', ctrl), "001000", "000000" },
        { paste, "Paste", "Editing", key ('V', ctrl), "001100", "000000" },
        { mixPaste, "Mix Paste", "Editing", key ('V', ctrl | shift), "001100", "000000" },
        { trim, "Trim", "Editing", key ('B', ctrl), "001000", "000000" },
        { selectAll, "Select All", "Editing", key ('A', ctrl), "011111", "000000" },
        { selectNone, "Select None", "Editing", key ('A', ctrl | shift), "001000", "000000" },
        { zoomIn, "Zoom In", "Zoom", key ('+'), "001000", "000000" },
        { zoomOut, "Zoom Out", "Zoom", key ('-'), "011111", "000000" },
        { zoomAll, "Zoom All", "Zoom", key ('*'), "011111", "000000" },
        { zoomSelection, "Zoom Selection", "Zoom", key ('/'), "001000", "000000" },
        { reverse, "Reverse", "Effects", key ('6', ctrl), "011111", "000000" },
        { invertPolarity, "Invert Polarity", "Effects", key ('7', ctrl), "011111", "000000" },
        { swapChannels, "Swap Channels", "Effects", key ('8', ctrl), "001000", "000000" },
        { removeDc, "Remove DC", "Effects", key ('9', ctrl), "011111", "000000" },
        { resample, "Resample", "Effects", key ('5', ctrl), "011111", "000000" },
        { trimSilence, "Trim Silence", "Effects", key ('0', ctrl), "011111", "000000" },
        { insertSilence, "Insert Silence", "Volume", key ('1', ctrl), "001000", "000000" },
        { mute, "Mute", "Volume", key ('2', ctrl), "011111", "000000" },
        { normalize, "Normalize", "Volume", key ('3', ctrl), "011111", "000000" },
        { fadeIn, "Fade In", "Volume", key ('4', ctrl), "001000", "000000" },
        { fadeOut, "Fade Out", "Volume", key ('4', ctrl | shift), "001000", "000000" },
        { insertSlice, "Insert Slice at Selection", "Slice", key ('.', ctrl), "001000", "000000" },
        { removeSlicesInSelection, "Remove Slices from Selection", "Slice", key ('.', ctrl | shift), "001000", "000000" },
        { removeAllSlices, "Remove All Slices", "Slice", key (',', ctrl), "001000", "000000" },
        { detectThreshold25, "Detect Threshold 25%", "Slice", key ('-', ctrl | shift), "011111", "000000" },
        { detectThreshold50, "Detect Threshold 50%", "Slice", {}, "011111", "000000" },
        { detectThreshold75, "Detect Threshold 75%", "Slice", {}, "011111", "000000" },
        { detectThreshold100, "Detect Threshold 100%", "Slice", {}, "011111", "000000" },
        { sliceAtBeats, "Slice Sample at Tempo Sync Beats", "Slice", key ('-', ctrl), "001000", "000000" },
        { renderSlices, "Destructively Render Slices", "Slice", key ('#', ctrl), "001000", "000000" },
        { exportSlicesMidi, "Export Midi File From Slices...", "Slice", key ('*', ctrl), "001000", "000000" },
        { stopAtSliceEnd, "Stop Playback when Slice Ends", "Slice", {}, "011111", "001000" },
        { whiteKeysOnly, "Use White Keys Only", "Slice", {}, "011111", "000100" },
        { loopSelection, "Loop Selection", "Editing", key ('L', ctrl), "001000", "000000" },
        { loadInstrument, "Load Instrument...", "Host", {}, "111111", "000000" },
        { unloadInstrument, "Unload Instrument", "Host", {}, "000011", "000000" },
        { openInstrumentEditor, "Open Instrument Editor", "Host", {}, "000011", "000000" },
        { closeInstrumentEditor, "Close Instrument Editor", "Host", {}, "000000", "000000" },
        { loadEffect, "Load Effect...", "Host", {}, "000011", "000000" },
        { unloadEffect, "Unload Effect", "Host", {}, "000001", "000000" },
        { openEffectEditor, "Open Effect Editor", "Host", {}, "000001", "000000" },
        { closeEffectEditor, "Close Effect Editor", "Host", {}, "000000", "000000" },
        { sampleInstrument, "Sample Instrument...", "Host", {}, "000011", "000000" },
        { useStaticBuffers, "Use Static Processing Buffers", "Host", {}, "111111", "000011" },
        { exitEditor, "Exit...", "File", key (juce::KeyPress::escapeKey), "111111", "000000" },
    };
}

TEST_CASE ("Every command's name, category, key, and enabled and ticked state in every state of the editor", "[sampleeditor][commands][gui]")
{
    // Ties the table to the number of commands at compile time: a command added without a row
    // stops the build, and the loop below cannot run past the end of the table.
    static_assert (std::size (table) == (size_t) numCommands);

    for (size_t c = 0; c < std::size (allCases); ++c)
    {
        // A new rig for each case, so nothing done to the editor in one state leaks into the next.
        SampleEditorCommandRig rig (allCases[c]);
        auto& manager = rig.processor().getCommandManager();
        // While the sample editor is open, its commands are asked before the editor's own. The
        // lookups through the manager further down depend on this.
        REQUIRE (manager.getFirstCommandTarget (0) == &rig.commands());

        juce::Array<juce::CommandID> all;
        rig.commands().getAllCommands (all);
        // Has to hold before the loop, which reads all[i] for every row.
        REQUIRE (all.size() == numCommands);

        for (int i = 0; i < numCommands; ++i)
        {
            const auto& row = table[i];
            INFO (caseNames[c] << ": " << juce::String::toHexString (row.id) << " " << row.name);
            // The order counts too: getAllCommands() has to list the commands in the order of the
            // table.
            CHECK (all[i] == row.id);

            const auto info = rig.info (row.id);

            // Undo, redo and repeat have an empty name here because theirs depends on the history;
            // the next test checks them.
            if (*row.name != 0)
                CHECK (info.shortName == row.name);

            CHECK (info.categoryName == row.category);
            CHECK (info.description.isEmpty());
            CHECK (rig.isEnabled (row.id) == (row.enabled[c] == '1'));
            CHECK (rig.isTicked (row.id) == (row.ticked[c] == '1'));

            // Through the manager, as the menus and keys ask.
            juce::ApplicationCommandInfo viaManager (row.id);
            // The manager walks the chain of targets to find who handles the command. Getting the
            // sample editor's target back shows that neither the editor nor another target takes
            // the command first.
            CHECK (manager.getTargetForCommand (row.id, viaManager) == &rig.commands());

            const auto keys = manager.getKeyMappings()->getKeyPressesAssignedToCommand (row.id);

            if (row.key.isValid())
            {
                // Stops here if the list is empty, as getFirst() would otherwise hand back a
                // default key and hide the real cause. Only the first key is compared, so a
                // command may have further keys.
                REQUIRE (! keys.isEmpty());
                CHECK (keys.getFirst() == row.key);
            }
            else
            {
                CHECK (keys.isEmpty());
            }
        }
    }
}

TEST_CASE ("Undo, Redo and Repeat are named after the history when asked", "[sampleeditor][commands][gui]")
{
    // With an empty history the description is empty, which leaves "Undo " and "Redo " with their
    // trailing space. Repeat has a fixed name instead for the case when there is nothing to
    // repeat.
    SampleEditorCommandRig empty (CommandCase::emptyProgram);
    CHECK (empty.info (undo).shortName == "Undo ");
    CHECK (empty.info (redo).shortName == "Redo ");
    CHECK (empty.info (repeat).shortName == "Repeat...");

    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    auto& p = rig.processor();
    // This state has steps on both sides of the current point in the history, so both names can be
    // checked on one rig.
    REQUIRE (p.canUndo());
    REQUIRE (p.canRedo());
    CHECK (rig.info (undo).shortName == "Undo " + p.getUndoDescription());
    CHECK (rig.info (redo).shortName == "Redo " + p.getRedoDescription());
    // An undo that can still be redone does not make the last action repeatable, so the fixed name
    // stays.
    CHECK (rig.info (repeat).shortName == "Repeat...");
    CHECK (p.getUndoDescription().isNotEmpty());
    CHECK (p.getRedoDescription().isNotEmpty());
    // If both descriptions were equal, a mix-up of undo and redo would go unnoticed in the checks
    // above.
    CHECK (p.getUndoDescription() != p.getRedoDescription());

    // A step just done can be repeated: named after it.
    SampleEditorCommandRig repeatable (CommandCase::instrument);
    // Repeat refers to the step that undo would take back, so its name is built from the undo
    // description.
    REQUIRE (repeatable.processor().canRepeatLastAction());
    CHECK (repeatable.info (repeat).shortName == "Repeat " + repeatable.processor().getUndoDescription());
    CHECK (repeatable.processor().getUndoDescription().isNotEmpty());
}

TEST_CASE ("Commands that need a listed zone, both channels or a frame per pixel follow the list, the channel and the zoom", "[sampleeditor][commands][gui]")
{
    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    // The test writes the zone's fields directly, and the enabled states are worked out again at
    // each question, so no command or refresh is needed in between.
    auto& zone = rig.program().get_zone_unchecked (0);

    // No row selected: the zone is shown, but nothing that needs the list runs.
    rig.content().getZoneList().deselectAllRows();
    // These need a selected row in the zone list, even though the waveform still shows a zone.
    for (const auto id : { cut, reverse, normalize, selectAll, zoomOut, renameZone, deleteZone, stopAtSliceEnd })
        CHECK_FALSE (rig.isEnabled (id));
    // Replacing works on the zone that is shown and deleting all zones needs only that there are
    // some, so neither depends on the selected rows.
    CHECK (rig.isEnabled (replaceSample));
    CHECK (rig.isEnabled (deleteAllZones));

    rig.content().getZoneList().selectRow (0);
    // Makes sure that the command is enabled with the row back, so that the change of channel
    // alone explains why it is disabled next.
    REQUIRE (rig.isEnabled (swapChannels));

    // A selection of one channel cannot be swapped.
    zone.select_mode = 1;
    CHECK_FALSE (rig.isEnabled (swapChannels));
    // Back to 0, both channels, so that the checks that follow depend on the length of the
    // selection and not on the channel.
    zone.select_mode = 0;

    // Half a frame is no selection; whole-region effects stay.
    zone.select_length = 0.5 / (double) zone.num_samples;
    // select_length is a fraction of the zone: 0.5 / num_samples of num_samples frames is half a
    // frame. These commands need at least one whole frame.
    for (const auto id : { cut, copy, trim, zoomSelection, selectNone, insertSilence, fadeIn, fadeOut, insertSlice, loopSelection })
        CHECK_FALSE (rig.isEnabled (id));
    // Without a selection these work on the whole zone, so an empty selection does not disable
    // them.
    for (const auto id : { reverse, normalize, mute, invertPolarity })
        CHECK (rig.isEnabled (id));

    // Zoomed in to a frame per pixel or less: no further.
    REQUIRE (rig.isEnabled (zoomIn));
    // view_length is a fraction as well: 1000 / num_samples puts 1000 frames into the view, no
    // more than one for each pixel of its width.
    zone.view_length = 1000.0 / (double) zone.num_samples;
    CHECK_FALSE (rig.isEnabled (zoomIn));
}

TEST_CASE ("Keys typed into the real window run the sample editor's commands", "[sampleeditor][commands][keys][gui]")
{
    // Catch runs the test case from the top for each SECTION, so every section starts with a new
    // rig and an untouched zone.
    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    auto& p = rig.processor();
    auto& view = rig.content().getWaveView();
    view.grabKeyboardFocus();
    // JUCE offers a key to the focused component first and then to its parents, so the sections
    // mean something only if the waveform really has the focus.
    REQUIRE (view.hasKeyboardFocus (false));
    auto& window = *rig.window;
    // Fetches the zone on each use instead of keeping a reference, because some keys below add,
    // delete or replace zones.
    auto zone = [&] () -> Zone& { return rig.program().get_zone_unchecked (0); };

    SECTION ("selection, undo and redo")
    {
        // The rig starts with half the zone selected, so the length goes from 0.5 to 1.0, back to
        // 0.5 by undo and to 1.0 again by redo. The selection itself is therefore part of the
        // history.
        CHECK (window.pressKey (key ('A', ctrl)));
        CHECK (zone().select_length == Approx (1.0));
        CHECK (window.pressKey (key ('Z', ctrl)));
        CHECK (zone().select_length == Approx (0.5));
        CHECK (window.pressKey (key ('Z', ctrl | shift)));
        CHECK (zone().select_length == Approx (1.0));
        CHECK (window.pressKey (key ('A', ctrl | shift)));
        // Less than one frame counts as nothing selected, the same limit that disables the
        // commands needing a selection.
        CHECK (zone().select_length < 1.0 / zone().num_samples);
        // Nothing selected: the key is the sample editor's, and does nothing.
        const auto undoBefore = p.getUndoDescription();
        // The press has to be reported as used although Cut is disabled; otherwise it would travel
        // on and could set off a command elsewhere.
        CHECK (window.pressKey (key ('X', ctrl)));
        CHECK (p.getUndoDescription() == undoBefore);
    }

    SECTION ("a key of the editor's table with the same key runs the sample editor's command")
    {
        // Ctrl+N adds to the sample editor's program; Ctrl+K with one row asks once.
        CHECK (window.pressKey (key ('N', ctrl)));
        CHECK (rig.zoneCount() == 2);
        ModalDriver driver;
        AlertSeen seen;
        driver.answer (answerAlert (1, &seen));
        // Exactly one row is selected, which leads to the question for a single zone, titled
        // "Delete Zone" and not "Delete Zones".
        rig.content().getZoneList().selectRow (0);
        CHECK (window.pressKey (key ('K', ctrl)));
        // The zone goes only after the question has been answered, which happens in the message
        // loop, so the test keeps the loop running until the count drops.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.zoneCount() == 1; }));
        CHECK (seen.title == "Varnex Zorna - Delete Zone");
    }

    SECTION ("shifted characters as US and German layouts report them")
    {
        // Each entry holds the character a layout reports, not the key as the table lists it:
        // Shift and the full stop give ">" on US keyboards and ":" on German ones. done tells
        // whether the command has had its effect.
        const struct { const char* layout; juce::KeyPress k; std::function<bool()> done; } cases[] = {
            // Ctrl+Shift+. removes the slices in the selection (1000 is before it).
            { "US", key ('>', ctrl | shift), [&] { return zone().num_cues == 1; } },
            { "German", key (':', ctrl | shift), [&] { return zone().num_cues == 1; } },
            // "*" zooms all the way out (Shift held on both layouts).
            { "US", key ('*', shift), [&] { return zone().view_length == Approx (1.0); } },
            { "German", key ('*', shift), [&] { return zone().view_length == Approx (1.0); } },
            { "keypad", key ('*'), [&] { return zone().view_length == Approx (1.0); } },
            // "/" zooms to the selection: Shift+7 on German layouts.
            { "US", key ('/'), [&] { return zone().view_length == Approx (0.5); } },
            { "German", key ('/', shift), [&] { return zone().view_length == Approx (0.5); } },
            // "+" zooms in: Shift+= on US layouts.
            { "US", key ('+', shift), [&] { return zone().view_length < 0.999; } },
            { "German", key ('+'), [&] { return zone().view_length < 0.999; } },
        };

        for (const auto& c : cases)
        {
            INFO (c.layout << " " << c.k.getTextDescription());
            // View and slices go back to a known state for each entry, since the entries change
            // them and would otherwise depend on one another.
            zone().view_offset = 0.0;
            zone().view_length = 1.0;
            sampleeditorfixture::setCues (zone(), { 1000, 20000 });

            // The zoomed-out view is also the normal start. Beginning at 0.25 means that a "*"
            // that did nothing cannot pass the check for 1.0.
            if (c.k.getKeyCode() == '*')
                zone().view_length = 0.25;

            CHECK (window.pressKey (c.k));
            // Checked at once, without running the message loop: these commands finish within the
            // key press.
            CHECK (c.done());
        }
    }

    SECTION ("Ctrl+Shift+- and Ctrl+# with the characters of both layouts")
    {
        // Gives the threshold detection something to find in the zone; without peaks it would have
        // no place to put slices.
        rig.giveBursts();

        for (const auto& k : { key ('_', ctrl | shift), key ('?', ctrl | shift), key ('?', ctrl) })
        {
            INFO (k.getTextDescription());
            // Emptied before each key, so slices found afterwards come from this key and not from
            // the one before.
            sampleeditorfixture::setCues (zone(), {});
            CHECK (window.pressKey (k));
            CHECK (zone().num_cues > 0);
        }

        // Ctrl+# renders the slices to zones: US layouts give "#" with Shift held.
        for (const auto& k : { key ('#', ctrl | shift), key ('#', ctrl) })
        {
            INFO (k.getTextDescription());
            // Rendering replaces the zone by its slices, so the starting point is rebuilt for the
            // second key: no history, one long zone, two slices, and the editor showing that zone.
            rig.processor().getUndoManager().clearUndoHistory();
            sampleeditorfixture::setUpZone (p, SampleEditorCommandRig::longZone, 1);
            sampleeditorfixture::setCues (zone(), { 1000, 20000 });
            rig.content().setProgramAndZone (0, 0, false);
            CHECK (window.pressKey (k));
            // One zone per slice: from each slice to the next or the end.
            CHECK (rig.zoneCount() == 2);
        }
    }

    SECTION ("Escape closes the sample editor")
    {
        CHECK (window.pressKey (key (juce::KeyPress::escapeKey)));
        CHECK (EditorWindowFixture::pumpUntil ([&] { return ! rig.f.editor->isSampleEditorOpen(); }));
        // Closing has to take the sample editor's target out as well, which leaves the editor as
        // the first to be asked for commands.
        CHECK (rig.processor().getCommandManager().getFirstCommandTarget (0) == rig.f.editor.get());
    }
}

TEST_CASE ("In its own window the sample editor's keys come first and the editor's others still work", "[sampleeditor][commands][keys][gui]")
{
    // The second argument puts the sample editor into a window of its own instead of docking it,
    // which the null check below confirms.
    SampleEditorCommandRig rig (CommandCase::severalZones, true);
    auto* window = rig.f.editor->getSampleEditorWindow();
    REQUIRE (window != nullptr);
    auto& content = rig.content();
    content.getWaveView().grabKeyboardFocus();
    // The keys go in through the window's native peer, the way the system delivers them, so they
    // take the whole route from the window to the command.
    auto& peer = *window->getPeer();
    // This link carries a command the sample editor does not know to the editor; the F1 check
    // further down relies on it.
    REQUIRE (rig.commands().getNextCommandTarget() == rig.f.editor.get());

    // Ctrl+K with three rows: the sample editor's question for several zones,
    // not the editor's for its current zone.
    rig.processor().setUndoEnabled (true);
    ModalDriver driver;
    AlertSeen seen;
    driver.answer (answerAlert (1, &seen));
    // All three zones are selected in this state, so a single question removes them all and the
    // count goes to 0.
    CHECK (peer.handleKeyPress (key ('K', ctrl)));
    CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.zoneCount() == 0; }));
    CHECK (seen.title == "Varnex Zorna - Delete Zones");

    // F1 is the editor's only: it reaches the editor through the chain.
    AlertSeen about;
    driver.answer (answerAlert (1, &about));
    CHECK (peer.handleKeyPress (key (juce::KeyPress::F1Key)));
    // The driver counts over the whole test: the deletion was the first answer, this is the
    // second. Waiting for it also makes sure that the dialog has been answered before Escape is
    // sent.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 2; }));
    CHECK (about.title == "Varnex Zorna ");

    // Escape is the sample editor's Exit, not the editor's Panic.
    CHECK (peer.handleKeyPress (key (juce::KeyPress::escapeKey)));
    // The window is not gone when the key press returns, so the message loop runs until the getter
    // gives null.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.f.editor->getSampleEditorWindow() == nullptr; }));
}

TEST_CASE ("Deleting several selected zones asks once, is one undo step, and Cancel keeps them", "[sampleeditor][commands][undo][gui]")
{
    SampleEditorCommandRig rig (CommandCase::severalZones);
    auto& p = rig.processor();
    // This state starts with undo switched off, as the 0 in its column of the "Undo Enabled" row
    // shows, so it has to be turned on before a step can be recorded.
    p.setUndoEnabled (true);
    rig.addZone ("Fourth");
    rig.content().setProgramAndZone (0, 0, false);
    rig.content().getZoneList().deselectAllRows();
    // Rows 1 to 3 of four: the first zone stays out of the selection, so the test can tell
    // deleting the selected zones from deleting all of them.
    rig.content().getZoneList().selectRangeOfRows (1, 3);
    REQUIRE (rig.content().getZoneList().getNumSelectedRows() == 3);

    ModalDriver driver;
    AlertSeen seen;
    // The Cancel round comes first, while the history is still empty, so a step recorded by
    // mistake would show in canUndo().
    driver.dismissWith (2);
    REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (deleteZone)));
    // perform() only opens the question. The answer, and with it the deletion, comes while the
    // driver runs the message loop.
    REQUIRE (driver.runUntilAnswered());
    CHECK (rig.zoneCount() == 4);
    CHECK_FALSE (p.canUndo());

    driver.answer (answerAlert (1, &seen));
    REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (deleteZone)));
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Delete Zones");
    CHECK (seen.message == "Are You Sure ?");
    // One answer for the Cancel round and one for this round: three selected zones lead to one
    // question, not three.
    CHECK (driver.getNumAnswered() == 2);
    // Has to hold before zone 0 is read, because get_zone_unchecked() is called with a fixed
    // index.
    REQUIRE (rig.zoneCount() == 1);
    CHECK (rig.program().get_zone_unchecked (0).get_name() == "Take");

    // One step brings all three back, in their places.
    REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (undo)));
    // All four zones have to be back before index 3 is read below.
    REQUIRE (rig.zoneCount() == 4);
    CHECK (rig.program().get_zone_unchecked (1).get_name() == "Second");
    CHECK (rig.program().get_zone_unchecked (3).get_name() == "Fourth");
    // The history is empty after one undo, so the three deletions were recorded as a single step.
    CHECK_FALSE (p.canUndo());
}

TEST_CASE ("The zone toggles turn the zone's flag over without undo and tell the views", "[sampleeditor][commands][gui]")
{
    // Counts the change messages for zone 0 of program 0. The other callbacks do nothing, so a
    // message of another kind cannot stand in for the expected one.
    struct ChangeCounter : public Zorna::Listener
    {
        void globalParameterChanged (int, float) override {}
        void zoneParameterChanged (int, int, int, float) override {}
        void programOrZoneChanged (int, int, bool) override {}
        void zoneChanged (int program, int zone) override   { if (program == 0 && zone == 0) ++changes; }
        int changes = 0;
    };

    SampleEditorCommandRig rig (CommandCase::monoZone);
    auto& p = rig.processor();
    ChangeCounter counter;
    // The processor is given a pointer to a local object, so the counter has to be removed again
    // before the test returns.
    p.addView (&counter);
    auto& zone = rig.program().get_zone_unchecked (0);

    // The pointer to a member lets one loop check both commands, each against its own field of the
    // zone.
    const struct { juce::CommandID id; int Zone::* field; } toggles[] = {
        { stopAtSliceEnd, &Zone::cue_stop }, { whiteKeysOnly, &Zone::cue_white } };

    for (const auto& t : toggles)
    {
        INFO (juce::String::toHexString (t.id));
        // Set directly, so the first toggle is known to give 1; the count is read afterwards, so
        // only the commands' messages are measured.
        zone.*t.field = 0;
        const int before = counter.changes;

        // Three runs show that the command turns the flag over instead of just setting it. The
        // tick has to follow each time.
        for (const int expected : { 1, 0, 1 })
        {
            REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (t.id)));
            CHECK (zone.*t.field == expected);
            CHECK (rig.isTicked (t.id) == (expected == 1));
        }

        // Exactly one message for each toggle: none would leave the views out of date, and more
        // would be needless repaints.
        CHECK (counter.changes == before + 3);
        CHECK_FALSE (p.canUndo());
    }

    // Without a zone they change nothing.
    rig.content().setProgramAndZone (0, 5, false);
    // The command is still reported as handled with no zone to act on. The flag keeps the 1 left
    // by the last of the three toggles above.
    CHECK (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (stopAtSliceEnd)));
    CHECK (zone.cue_stop == 1);
    p.removeView (&counter);
}

TEST_CASE ("Static buffers and Undo Enabled turn over, Unload Instrument takes the effect first", "[sampleeditor][commands][host][gui]")
{
    SampleEditorCommandRig rig (CommandCase::instrumentAndEffect);
    auto& p = rig.processor();
    auto& host = p.getSamplerHost();
    // Runs a command directly on the sample editor's target and stops the test if the target does
    // not accept it.
    auto run = [&] (juce::CommandID id) { REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (id))); };

    run (useStaticBuffers);
    // This state starts with static buffers on, as its ticked column in the table says, so the
    // first run turns them off and the second brings them back.
    CHECK_FALSE (host.isUsingStaticBuffers());
    run (useStaticBuffers);
    CHECK (host.isUsingStaticBuffers());

    run (undoEnabled);
    CHECK_FALSE (p.isUndoEnabled());
    CHECK_FALSE (rig.isTicked (undoEnabled));
    run (undoEnabled);
    CHECK (p.isUndoEnabled());

    run (unloadEffect);
    CHECK (host.effectSlot.instance == nullptr);
    // Unloading the effect has to leave the instrument alone; only the opposite direction takes
    // both.
    CHECK (host.instrumentSlot.instance != nullptr);
    CHECK_FALSE (rig.isEnabled (unloadEffect));
    // An effect can be loaded again because the instrument it would follow is still there.
    CHECK (rig.isEnabled (loadEffect));

    // The effect is put back, since the order of unloading can only be seen with both slots
    // filled.
    rig.load (host.effectSlot, "ZornaTestGainDelay");
    // Logging goes on before the command runs because the order is read from the log: both slots
    // are empty afterwards, whichever went first.
    p.setLogging (true);
    guitest::LogWatch log;
    run (unloadInstrument);
    CHECK (host.effectSlot.instance == nullptr);
    CHECK (host.instrumentSlot.instance == nullptr);
    // Waits for the instrument's line, the later of the two, so that the text read next holds
    // both.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return log.getText().contains ("Releasing ZornaTestSine"); }));
    const auto text = log.getText();
    // indexOf() gives -1 for missing text, which would count as earlier in the comparison below,
    // so the line has to be found first.
    CHECK (text.indexOf ("Releasing ZornaTestGainDelay") >= 0);
    CHECK (text.indexOf ("Releasing ZornaTestGainDelay") < text.indexOf ("Releasing ZornaTestSine"));
    // With no instrument there is nothing for an effect to process, so loading one is disabled, as
    // in the states without a host.
    CHECK_FALSE (rig.isEnabled (loadEffect));
}

TEST_CASE ("Sample Instrument... opens the sampling dialog for the hosted instrument", "[sampleeditor][commands][host][gui]")
{
    SampleEditorCommandRig rig (CommandCase::instrument);
    ModalDriver driver;
    juce::String title;
    // Notes the title while the dialog exists; it is checked after the dialog has closed, along
    // with the fact that no modal component is left.
    driver.answer ([&] (juce::Component& dialog)
    {
        title = dialog.getName();
        return 2;   // Cancel
    });

    REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (sampleInstrument)));
    REQUIRE (driver.runUntilAnswered());
    CHECK (title == "Varnex Zorna - Sample Instrument");
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
}

TEST_CASE ("The hosted editors open and close through their commands, which follow the window", "[sampleeditor][commands][host][gui]")
{
    // Declared before the rig, so it is destroyed after it and the window manager is there for as
    // long as the hosted editor's window.
    WindowManager wm;

    if (! wm.isRunning())
    {
        // WARN puts a note into the report without failing the test, so a machine without the
        // window manager skips this part visibly.
        WARN ("openbox is not installed: the hosted editors are not opened");
        return;
    }

    SampleEditorCommandRig rig (CommandCase::instrumentAndEffect);
    auto& p = rig.processor();
    auto run = [&] (juce::CommandID id) { REQUIRE (rig.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (id))); };

    run (openInstrumentEditor);
    // The window appears by way of the message loop, so opening is waited for; closing takes
    // effect at once and is checked directly below.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return p.isHostedInstrumentEditorVisible(); }));
    CHECK_FALSE (rig.isEnabled (openInstrumentEditor));
    CHECK (rig.isEnabled (closeInstrumentEditor));
    run (closeInstrumentEditor);
    CHECK_FALSE (p.isHostedInstrumentEditorVisible());
    CHECK (rig.isEnabled (openInstrumentEditor));
    CHECK_FALSE (rig.isEnabled (closeInstrumentEditor));

    // The gain-and-delay effect has no editor: opening it shows nothing.
    run (openEffectEditor);
    CHECK_FALSE (p.isHostedEffectEditorVisible());
    // The enabled states follow the window that is really visible, not the last command: since
    // nothing opened, Open stays available and Close does not.
    CHECK (rig.isEnabled (openEffectEditor));
    CHECK_FALSE (rig.isEnabled (closeEffectEditor));
}

namespace
{
    // Runs a command-line tool and waits up to 10 seconds for it, so a key or a layout has been
    // sent to the display before the test goes on. False means that it did not start or reported
    // an error.
    bool runOnDisplay (const juce::StringArray& args)
    {
        juce::ChildProcess process;

        if (! process.start (args))
            return false;

        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0;
    }
}

TEST_CASE ("Keys typed on the X server's keyboard run their commands with a US and a German layout", "[sampleeditor][commands][keys][gui]")
{
    // The test needs a display it can type on and the tool that switches its layout; without
    // either it leaves a note and ends without failing.
    if (! canDriveDisplay() || ! juce::File ("/usr/bin/setxkbmap").existsAsFile())
    {
        WARN ("no display, xdotool or setxkbmap: the keys are not typed");
        return;
    }

    // The display's own layout comes back at the end.
    juce::String previousLayout = "us";
    {
        juce::ChildProcess query;

        // Reads the "layout:" line of the tool's output: the text after the colon, trimmed, so
        // "layout:   de" gives "de". If the query does not start or has no such line, the initial
        // "us" stays.
        if (query.start (juce::StringArray { "setxkbmap", "-query" }))
            for (const auto& line : juce::StringArray::fromLines (query.readAllProcessOutput()))
                if (line.startsWith ("layout:"))
                    previousLayout = line.fromFirstOccurrenceOf (":", false, false).trim();
    }

    for (const auto* layout : { "us", "de" })
    {
        INFO ("layout " << layout);
        // The layout is switched before the rig opens its window, so the window works with the new
        // layout from the start.
        REQUIRE (runOnDisplay ({ "setxkbmap", "-layout", layout }));

        SampleEditorCommandRig rig (CommandCase::stereoSelection);
        auto& p = rig.processor();
        auto zone = [&] () -> Zone& { return rig.program().get_zone_unchecked (0); };
        // xdotool takes the window's native handle as a decimal number, which is how the editor is
        // told apart from other windows on the display.
        const auto id = juce::String ((juce::pointer_sized_int) rig.window->getPeer().getNativeHandle());
        // With --window the position counts from the window's own corner, so it does not matter
        // where on the screen the editor opened.
        REQUIRE (runOnDisplay ({ "xdotool", "mousemove", "--window", id, "700", "300" }));

        ModalDriver driver;
        juce::String dialogSeen;

        // Keys by the characters they give: xdotool presses Shift where the layout needs it.
        const struct { const char* keys; std::function<void()> before; std::function<bool()> done; } cases[] = {
            { "ctrl+2", [] {}, [&] { return zone().get_channel_data (0)[zone().num_samples / 2] == 0.0f; } },
            { "ctrl+8", [&] { zone().get_channel_data (0)[100] = 0.75f; zone().select_length = 1.0; zone().select_offset = 0.0; },
                        [&] { return zone().get_channel_data (1)[100] == 0.75f; } },
            { "ctrl+dollar", [&] { zone().select_offset = 0.25; zone().select_length = 0.5;
                                   // The dollar sign is Shift+4 on both layouts, so this is the
                                   // Fade Out key. The answer 0 closes the dialog without applying
                                   // the fade.
                                   driver.answer ([&] (juce::Component& m) { dialogSeen = m.getName(); return 0; }); },
                             [&] { return dialogSeen == "Varnex Zorna - Fade Out"; } },
            { "ctrl+shift+period", [&] { sampleeditorfixture::setCues (zone(), { 1000, 20000 }); },
                                   [&] { return zone().num_cues == 1; } },
            { "slash", [&] { zone().view_length = 1.0; }, [&] { return zone().view_length == Approx (0.5); } },
            { "asterisk", [] {}, [&] { return zone().view_length == Approx (1.0); } },
            { "plus", [] {}, [&] { return zone().view_length < 0.999; } },
            { "ctrl+shift+minus", [&] { rig.giveBursts(); sampleeditorfixture::setCues (zone(), {}); },
                                  [&] { return zone().num_cues > 0; } },
            { "ctrl+numbersign", [&] { sampleeditorfixture::setCues (zone(), { 1000, 20000 }); },
                                 [&] { return rig.zoneCount() == 2; } },
            { "Escape", [] {}, [&] { return ! rig.f.editor->isSampleEditorOpen(); } },
        };

        // The entries share one rig and build on each other: "asterisk" starts from the 0.5 that
        // "slash" left, and "plus" from the full view after it. "Escape" has to stay last because
        // it closes the sample editor.
        for (const auto& c : cases)
        {
            INFO (c.keys);
            // Taken again for each key, because a dialog opened by an earlier one takes the focus
            // away from the waveform.
            rig.content().getWaveView().grabKeyboardFocus();
            c.before();
            REQUIRE (runOnDisplay ({ "xdotool", "key", c.keys }));
            // The key comes back from the X server as an event, some time after the tool has
            // finished, so the effect is waited for.
            CHECK (EditorWindowFixture::pumpUntil (c.done));
            // Lets a dialog opened by this key close completely; while one is modal, the next key
            // would not reach the waveform.
            EditorWindowFixture::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        }

        juce::ignoreUnused (p);
    }

    runOnDisplay ({ "setxkbmap", "-layout", previousLayout });
}

TEST_CASE ("The number pad's plus, minus, times and divide keys zoom the waveform", "[sampleeditor][commands][keys][gui]")
{
    // These keys have their own names on the X server, separate from the characters on the main
    // keys, so only keys really typed on a display can test them.
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    auto zone = [&] () -> Zone& { return rig.program().get_zone_unchecked (0); };
    auto& view = rig.content().getWaveView();
    const auto id = juce::String ((juce::pointer_sized_int) rig.window->getPeer().getNativeHandle());
    // A point halfway across the waveform and 20 pixels below its top edge, converted to the
    // editor's coordinates because the click is given relative to the window.
    const auto centre = rig.f.editor->getLocalPoint (&view, view.getLocalBounds().getCentre().withY (20));

    // The user clicks into the waveform, which gives it the keys.
    REQUIRE (runOnDisplay ({ "xdotool", "mousemove", "--window", id, juce::String (centre.x), juce::String (centre.y), "click", "1" }));
    // The focus has to come from the click itself; this test never asks for it in code, unlike the
    // one above.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return view.hasKeyboardFocus (false); }));

    // The first entry sets both view and selection, so it does not depend on what the click did to
    // them: zooming to a selection of 0.5 has to give a view of 0.5.
    const struct { const char* key; std::function<void()> before; std::function<bool()> done; } cases[] = {
        { "KP_Divide",   [&] { zone().view_offset = 0.0; zone().view_length = 1.0; zone().select_offset = 0.25; zone().select_length = 0.5; },
                         [&] { return zone().view_length == Approx (0.5); } },
        { "KP_Multiply", [] {}, [&] { return zone().view_length == Approx (1.0); } },
        { "KP_Add",      [] {}, [&] { return zone().view_length < 0.999; } },
        { "KP_Subtract", [&] { zone().view_offset = 0.25; zone().view_length = 0.25; },
                         [&] { return zone().view_length > 0.26; } },
    };

    // The order matters here too: times starts from the 0.5 that divide left, and plus from the
    // full view after it. Minus sets its own start of 0.25, so anything above 0.26 shows that it
    // zoomed out.
    for (const auto& c : cases)
    {
        INFO (c.key);
        c.before();
        REQUIRE (runOnDisplay ({ "xdotool", "key", c.key }));
        CHECK (EditorWindowFixture::pumpUntil (c.done));
    }
}
