/*
 * Describes and carries out the sample editor's commands from one table holding each command's
 * name, category, default key and required conditions. becomeFirstTarget registers the rows with
 * the processor's command manager and puts this object at the head of the target chain; from then
 * on menus and keys reach perform through the manager. Availability is worked out from a fresh
 * SampleEditorCommandState whenever information on a command is asked for. perform passes the work
 * to the editor, where a dialog or question is needed, or to the processor or plug-in host.
 * Whatever may outlive this object holds a safe pointer to the editor instead.
 */
#include "sampleeditor/commands/SampleEditorCommands.h"
#include "sampleeditor/commands/SampleEditorCommandIds.h"
#include "sampleeditor/commands/SampleEditorCommandState.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorZoneListBox.h"
#include "editor/ZornaEditor.h"
#include "editor/commands/ShiftedKeys.h"
#include "editor/dialogs/EditorAlerts.h"
#include "processor/Zorna.h"

namespace
{
    using namespace sampleeditorcommands;
    using State = SampleEditorCommandState;

    // One row feeds registration, key lookup, menu text and the enabled state, so these can't
    // drift apart. The action itself is in perform, under the same id.
    struct CommandRow
    {
        juce::CommandID id;
        const char* name;
        const char* category;
        int keyCode;                  // 0: no default key
        int modifiers;
        juce::uint32 needs;           // the conditions it is enabled by
    };

    // JUCE's commandModifier is Ctrl on Windows and Linux and the Command key on macOS.
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int ctrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    // A mask of zero requires nothing: (conditions & 0) == 0 holds in any state.
    constexpr juce::uint32 always = 0;
    // The usual need of an audio edit: the zone has frames and a list row is selected. The listed
    // bit is only set with a zone shown, so zoneShown needn't be added.
    constexpr juce::uint32 sl = State::samples | State::listed;
    // The masks work by requiring every bit: Cut needs bits 2, 3 and 4, which is 28. A state with
    // frames and a list row but no selection has only 12 of these, so Cut is disabled.
    constexpr juce::uint32 slSel = sl | State::selection;

    // In the order getAllCommands gives them (the sampling and static-buffer
    // commands after the effect's). Undo, Redo and Repeat get their names when asked.
    const CommandRow commandTable[] = {
        { loadBank,                "Load Bank...",                       "File",    0, 0, always },
        { saveBankAs,              "Save Bank As...",                    "File",    0, 0, always },
        { resetBank,               "Reset Bank",                         "File",    0, 0, always },
        { loadProgram,             "Load Program...",                    "File",    'Q', ctrlShift, always },
        { saveProgramAs,           "Save Program As...",                 "File",    'S', ctrlShift, always },
        { resetProgram,            "Reset Program",                      "File",    'K', ctrlShift, always },
        { renameProgram,           "Rename Program",                     "File",    'R', ctrlShift, always },
        { exportProgramSfz16,      "Export Program to 16bit SFZ...",     "File",    'O', ctrlShift, always },
        { exportProgramSfz24,      "Export Program to 24bit SFZ...",     "File",    0, 0, always },
        { loadSample,              "Load Sample...",                     "Zone",    'Q', ctrl, always },
        { replaceSample,           "Replace Sample...",                  "Zone",    0, 0, State::zoneShown },
        { addNewZone,              "Add New Zone",                       "Zone",    'N', ctrl, always },
        { renameZone,              "Rename Zone",                        "Zone",    'R', ctrl, State::listed },
        { duplicateZone,           "Duplicate Zone",                     "Zone",    'H', ctrl, State::listed },
        { deleteZone,              "Delete Zone",                        "Zone",    'K', ctrl, State::listed },
        { deleteAllZones,          "Delete All Zones",                   "Zone",    'J', ctrl, State::hasZones },
        { exportZonesWav,          "Export Zones to WAV...",             "Zone",    'O', ctrl, always },
        { undo,                    "Undo ",                              "Editing", 'Z', ctrl, State::canUndo },
        { redo,                    "Redo ",                              "Editing", 'Z', ctrlShift, State::canRedo },
        { repeat,                  "Repeat...",                          "Editing", 'W', ctrl, State::canRepeat },
        { undoEnabled,             "Undo Enabled",                       "Editing", 0, 0, always },
        { cut,                     "Cut",                                "Editing", 'X', ctrl, slSel },
        { copy,                    "Copy",                               "Editing", 'C', ctrl, slSel },
        { paste,                   "Paste",                              "Editing", 'V', ctrl, sl | State::clipboard },
        { mixPaste,                "Mix Paste",                          "Editing", 'V', ctrlShift, sl | State::clipboard },
        { trim,                    "Trim",                               "Editing", 'B', ctrl, slSel },
        { selectAll,               "Select All",                         "Editing", 'A', ctrl, sl },
        { selectNone,              "Select None",                        "Editing", 'A', ctrlShift, slSel },
        { zoomIn,                  "Zoom In",                            "Zoom",    '+', 0, sl | State::zoomableIn },
        { zoomOut,                 "Zoom Out",                           "Zoom",    '-', 0, sl },
        { zoomAll,                 "Zoom All",                           "Zoom",    '*', 0, sl },
        { zoomSelection,           "Zoom Selection",                     "Zoom",    '/', 0, slSel },
        { reverse,                 "Reverse",                            "Effects", '6', ctrl, sl },
        { invertPolarity,          "Invert Polarity",                    "Effects", '7', ctrl, sl },
        { swapChannels,            "Swap Channels",                      "Effects", '8', ctrl, sl | State::allChannels | State::stereo },
        { removeDc,                "Remove DC",                          "Effects", '9', ctrl, sl },
        { resample,                "Resample",                           "Effects", '5', ctrl, sl },
        { trimSilence,             "Trim Silence",                       "Effects", '0', ctrl, sl },
        { insertSilence,           "Insert Silence",                     "Volume",  '1', ctrl, slSel },
        { mute,                    "Mute",                               "Volume",  '2', ctrl, sl },
        { normalize,               "Normalize",                          "Volume",  '3', ctrl, sl },
        { fadeIn,                  "Fade In",                            "Volume",  '4', ctrl, slSel },
        { fadeOut,                 "Fade Out",                           "Volume",  '4', ctrlShift, slSel },
        { insertSlice,             "Insert Slice at Selection",          "Slice",   '.', ctrl, slSel },
        { removeSlicesInSelection, "Remove Slices from Selection",       "Slice",   '.', ctrlShift, slSel | State::cues },
        { removeAllSlices,         "Remove All Slices",                  "Slice",   ',', ctrl, sl | State::cues },
        { detectThreshold25,       "Detect Threshold 25%",               "Slice",   '-', ctrlShift, sl },
        { detectThreshold50,       "Detect Threshold 50%",               "Slice",   0, 0, sl },
        { detectThreshold75,       "Detect Threshold 75%",               "Slice",   0, 0, sl },
        { detectThreshold100,      "Detect Threshold 100%",              "Slice",   0, 0, sl },
        { sliceAtBeats,            "Slice Sample at Tempo Sync Beats",   "Slice",   '-', ctrl, sl | State::beats },
        { renderSlices,            "Destructively Render Slices",        "Slice",   '#', ctrl, sl | State::cues },
        { exportSlicesMidi,        "Export Midi File From Slices...",    "Slice",   '*', ctrl, sl | State::cues },
        { stopAtSliceEnd,          "Stop Playback when Slice Ends",      "Slice",   0, 0, sl },
        { whiteKeysOnly,           "Use White Keys Only",                "Slice",   0, 0, sl },
        { loopSelection,           "Loop Selection",                     "Editing", 'L', ctrl, slSel },
        { loadInstrument,          "Load Instrument...",                 "Host",    0, 0, always },
        { unloadInstrument,        "Unload Instrument",                  "Host",    0, 0, State::instrumentKept },
        { openInstrumentEditor,    "Open Instrument Editor",             "Host",    0, 0, State::instrument | State::instrumentEditorHidden },
        { closeInstrumentEditor,   "Close Instrument Editor",            "Host",    0, 0, State::instrument | State::instrumentEditorShown },
        { loadEffect,              "Load Effect...",                     "Host",    0, 0, State::instrument },
        { unloadEffect,            "Unload Effect",                      "Host",    0, 0, State::effectKept },
        { openEffectEditor,        "Open Effect Editor",                 "Host",    0, 0, State::effect | State::effectEditorHidden },
        { closeEffectEditor,       "Close Effect Editor",                "Host",    0, 0, State::effect | State::effectEditorShown },
        { sampleInstrument,        "Sample Instrument...",               "Host",    0, 0, State::instrument },
        { useStaticBuffers,        "Use Static Processing Buffers",      "Host",    0, 0, always },
        { exitEditor,              "Exit...",                            "File",    juce::KeyPress::escapeKey, 0, always },
    };

    // Stops the build when a row is added or removed without changing numCommands. It compares the
    // counts only; a row with a repeated id would pass.
    static_assert (std::size (commandTable) == (size_t) numCommands);

    // Returns null for an id that isn't in the table, such as one of the editor's own commands in
    // the shared manager.
    const CommandRow* findRow (juce::CommandID id)
    {
        for (const auto& row : commandTable)
            if (row.id == id)
                return &row;

        return nullptr;
    }

    // Key code 0 becomes an invalid KeyPress, which getCommandInfo tests before it adds a default
    // key.
    juce::KeyPress defaultKeyOf (const CommandRow& row)
    {
        return row.keyCode != 0 ? juce::KeyPress (row.keyCode, juce::ModifierKeys (row.modifiers), 0) : juce::KeyPress();
    }
}

// Only stores references; nothing is registered until becomeFirstTarget is called. The content,
// editor and processor must outlive this object, as its destructor still uses the last two.
SampleEditorCommands::SampleEditorCommands (SampleEditorContentComponent& c, ZornaEditor& e)
    : content (c), editor (e), processor (e.getProcessor())
{
}

// The manager keeps a plain pointer to its first target, so this object has to withdraw before it
// goes. If another target has taken the first place meanwhile, that one is left alone.
SampleEditorCommands::~SampleEditorCommands()
{
    auto& manager = processor.getCommandManager();

    // Only a window editor takes the first place back: a bare owner (widget
    // tests) is no command target and may go before the processor does.
    if (manager.getFirstCommandTarget (0) == this)
        manager.setFirstCommandTarget (editor.getPerformancePage() != nullptr ? &editor : nullptr);
}

// May be called repeatedly: rows already known to the manager are skipped, and only the first
// place is taken again. It reads the content's state through getCommandInfo, so the content has to
// be ready for that.
void SampleEditorCommands::becomeFirstTarget()
{
    auto& manager = processor.getCommandManager();

    // Known commands keep their keys (which the user may have changed); the
    // manager would also take a changed Undo name for a changed command.
    for (const auto& row : commandTable)
    {
        if (manager.getCommandForID (row.id) == nullptr)
        {
            juce::ApplicationCommandInfo info (row.id);
            getCommandInfo (row.id, info);
            manager.registerCommand (info);
        }
    }

    // Comes after the registration, so the manager knows every row by the time it sends commands
    // here.
    manager.setFirstCommandTarget (this);
}

// Looks the key up in the manager's current mappings and runs the first enabled command that has
// it. The result tells JUCE whether the key is used up: false passes it on to the next listener or
// component.
bool SampleEditorCommands::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto& manager = processor.getCommandManager();

    // With another target in first place the invocation would go there, so the key is left to
    // others.
    if (manager.getFirstCommandTarget (0) != this)
        return false;

    bool isOurs = false;

    for (const auto& row : commandTable)
    {
        // The mappings are asked, not the table's key, so keys the user has reassigned work and
        // their old defaults don't.
        if (! manager.getKeyMappings()->getKeyPressesAssignedToCommand (row.id).contains (key))
            continue;

        isOurs = true;
        // Fetched anew for this key press, as the enabled state may have changed since the command
        // was registered.
        juce::ApplicationCommandInfo info (row.id);
        getCommandInfo (row.id, info);

        // A disabled command doesn't end the search: a later row with the same key may be enabled
        // and then gets it.
        if ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
            continue;

        // Filled in by hand because this listener stands in for JUCE's own key mapping handler.
        // The invocation below is synchronous, so the command has already run when invoke returns.
        InvocationInfo invocation (row.id);
        invocation.invocationMethod = InvocationInfo::fromKeyPress;
        invocation.keyPress = key;
        invocation.isKeyDown = true;
        invocation.originatingComponent = originatingComponent;
        // The command may close the sample editor: nothing of it is touched afterwards.
        return manager.invoke (invocation, false);
    }

    // True when the key belongs to rows that are all disabled. Ctrl+X without a selection is used
    // up here and doesn't go on to whatever else listens for it.
    return isOurs;
}

// In a window, commands this object doesn't offer go on to the editor. Otherwise null ends the
// chain here.
juce::ApplicationCommandTarget* SampleEditorCommands::getNextCommandTarget()
{
    return content.isInWindow() ? &editor : nullptr;
}

void SampleEditorCommands::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& row : commandTable)
        commands.add (row.id);
}

// Called by the manager, by becomeFirstTarget and by keyPressed, so all three see the same name,
// key and enabled state. An id without a row leaves info as it was.
void SampleEditorCommands::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* row = findRow (id);

    if (row == nullptr)
        return;

    // The table name is the fallback. Undo and Redo always take the processor's description of
    // their step, while Repeat does so only when something can be repeated and otherwise stays
    // "Repeat...".
    auto name = juce::translate (row->name);

    if (id == undo)
        name = juce::translate ("Undo") + " " + processor.getUndoDescription();
    else if (id == redo)
        name = juce::translate ("Redo") + " " + processor.getRedoDescription();
    else if (id == repeat && processor.canRepeatLastAction())
        name = juce::translate ("Repeat") + " " + processor.getUndoDescription();

    info.setInfo (name, {}, row->category, 0);

    if (const auto key = defaultKeyOf (*row); key.isValid())
        shiftedkeys::addDefaultKeypress (info, key);

    // Read on each call, which makes a full pass over zone, history and plug-ins per command. In
    // return there is no stored state to update after an edit.
    const auto state = SampleEditorCommandState::read (content, processor);
    // Sets or clears the isDisabled flag that keyPressed tests.
    info.setActive (state.has (row->needs));

    // Only the on/off commands carry a tick. It is set apart from the enabled state, so a disabled
    // setting can still show its tick.
    switch (id)
    {
        case undoEnabled:       info.setTicked (state.undoEnabled); break;
        case stopAtSliceEnd:    info.setTicked (state.stopAtSliceEnd); break;
        case whiteKeysOnly:     info.setTicked (state.whiteKeysOnly); break;
        case useStaticBuffers:  info.setTicked (state.staticBuffers); break;
        default: break;
    }
}

// Program and zone are read once, so the chosen command works with a single pair of indices. The
// enabled state isn't tested here: keyPressed has tested it for keys, and the manager's
// information carries it for menus. False is returned only for an id with no case.
bool SampleEditorCommands::perform (const InvocationInfo& invocation)
{
    const int p = content.getProgramIndex();
    const int z = content.getZoneIndex();
    auto& host = processor.getSamplerHost();

    switch (invocation.commandID)
    {
        case loadBank:                editor.showImportBankDialog(); break;
        case saveBankAs:              editor.showSaveBankDialog(); break;
        case resetBank:               editor.confirmResetBank(); break;
        case loadProgram:             editor.showImportProgramDialog (p); break;
        case saveProgramAs:           editor.showSaveProgramDialog (p); break;
        case resetProgram:            editor.confirmResetProgram (p); break;
        case renameProgram:           editor.showRenameProgramDialog (p); break;
        case exportProgramSfz16:      editor.showExportSfzDialog (p, 16); break;
        case exportProgramSfz24:      editor.showExportSfzDialog (p, 24); break;
        case loadSample:              editor.showImportSampleDialog (p); break;
        // Replacing needs the zone as well as the program, which is why its row requires zoneShown
        // while Load Sample is always enabled.
        case replaceSample:           editor.showBrowseSampleDialog (p, z); break;
        case addNewZone:              processor.addNewZone (p); break;
        // Works on the list's selected rows, which can be several and needn't include the zone
        // shown.
        case renameZone:              editor.showRenameZonesDialog (p, content.getZoneList().getSelectedRows()); break;
        case duplicateZone:           processor.duplicateZone (p, z); break;
        case deleteZone:              deleteSelectedZones(); break;
        case deleteAllZones:          editor.confirmDeleteAllZones (p); break;
        case exportZonesWav:          editor.showExportSamplesDialog (p); break;
        case undo:                    processor.undoLastAction(); break;
        case redo:                    processor.redoLastAction(); break;
        case repeat:                  processor.repeatLastAction(); break;
        // The on/off commands read the present setting and set its opposite, so running one twice
        // restores it.
        case undoEnabled:             processor.setUndoEnabled (! processor.isUndoEnabled()); break;
        case cut:                     processor.cutSelection (p, z); break;
        case copy:                    processor.copySelection (p, z); break;
        case paste:                   processor.pasteSelection (p, z); break;
        case mixPaste:                processor.mixPasteSelection (p, z); break;
        case trim:                    processor.trimToSelection (p, z); break;
        case selectAll:               processor.selectAll (p, z, 0); break;
        case selectNone:              processor.selectNone (p, z); break;
        case zoomIn:                  processor.zoomIn (p, z); break;
        case zoomOut:                 processor.zoomOut (p, z); break;
        case zoomAll:                 processor.zoomOutFull (p, z); break;
        case zoomSelection:           processor.zoomToSelection (p, z); break;
        case reverse:                 processor.reverseSelection (p, z); break;
        case invertPolarity:          processor.invertSelection (p, z); break;
        case swapChannels:            processor.swapChannels (p, z); break;
        case removeDc:                processor.removeDcOffset (p, z); break;
        case resample:                editor.showResampleDialog (p, z); break;
        case trimSilence:             processor.trimSilence (p, z); break;
        case insertSilence:           editor.showInsertSilenceDialog (p, z); break;
        case mute:                    processor.muteSelection (p, z); break;
        case normalize:               processor.normalizeSelection (p, z); break;
        case fadeIn:                  editor.showFadeInDialog (p, z); break;
        case fadeOut:                 editor.showFadeOutDialog (p, z); break;
        case insertSlice:             processor.insertSliceAtSelection (p, z); break;
        case removeSlicesInSelection: processor.removeSlicesInSelection (p, z); break;
        case removeAllSlices:         processor.removeAllSlices (p, z); break;
        // The percentage in the command's name is passed as a fraction: 25% becomes 0.25.
        case detectThreshold25:       processor.sliceByOnsets (p, z, 0.25f); break;
        case detectThreshold50:       processor.sliceByOnsets (p, z, 0.5f); break;
        case detectThreshold75:       processor.sliceByOnsets (p, z, 0.75f); break;
        case detectThreshold100:      processor.sliceByOnsets (p, z, 1.0f); break;
        case sliceAtBeats:            processor.sliceFixed (p, z); break;
        case renderSlices:            processor.renderSlicesToZones (p, z); break;
        case exportSlicesMidi:        editor.showExportMidiFileDialog (p, z); break;
        // Both slice settings are int fields of Zone, so a pointer to the member lets them share
        // one function.
        case stopAtSliceEnd:          toggleZoneFlag (&Zone::cue_stop); break;
        case whiteKeysOnly:           toggleZoneFlag (&Zone::cue_white); break;
        case loopSelection:           processor.loopSelection (p, z); break;
        case loadInstrument:          editor.showLoadInstrumentDialog(); break;
        // Takes the effect along, whereas Unload Effect below leaves the instrument loaded.
        case unloadInstrument:        releaseInstrumentAndEffect(); break;
        case openInstrumentEditor:    host.openInstrumentEditor(); break;
        case closeInstrumentEditor:   host.closeInstrumentEditor(); break;
        case sampleInstrument:        editor.showSampleInstrumentDialog(); break;
        case useStaticBuffers:        host.setUseStaticBuffers (! host.isUsingStaticBuffers()); break;
        case loadEffect:              editor.showLoadEffectDialog(); break;
        case unloadEffect:            host.releaseHostedPlugin (host.effectSlot); break;
        case openEffectEditor:        host.openEffectEditor(); break;
        case closeEffectEditor:       host.closeEffectEditor(); break;
        // Deferred, because closing at once would delete this object while perform is still
        // running.
        case exitEditor:              closeEditor(); break;
        default:                      return false;
    }

    return true;
}

// Acts on the rows selected in the list: one row goes to the editor's single-zone question, two or
// more are confirmed here, and none does nothing.
void SampleEditorCommands::deleteSelectedZones()
{
    const int p = content.getProgramIndex();
    // A copy of the selection, held in ascending order, so rows[0] is the lowest selected index
    // and the last element the highest.
    const auto rows = content.getZoneList().getSelectedRows();

    if (rows.size() == 1)
    {
        // The row the user sees chosen: after a played note it may differ from
        // the zone shown.
        editor.confirmDeleteZone (p, rows[0]);
        return;
    }

    if (rows.size() < 2)
        return;

    const auto* program = processor.getProgramRecord (p);
    // Kept to recognise a changed program when the answer comes. A missing program counts as 0
    // zones, which the highest-row test in the callback then rejects.
    const int zonesBefore = program != nullptr ? program->get_num_zones() : 0;
    // The sample editor may be closed while the question is open, so the callback captures this
    // pointer and plain values but never this object.
    juce::Component::SafePointer<ZornaEditor> alive (&editor);

    editoralerts::askOkCancel (editor, editoralerts::titleFor ("Delete Zones"), juce::translate ("Are You Sure ?"),
                               [alive, p, rows, zonesBefore]
    {
        if (alive == nullptr)
            return;

        // The rows were counted for the zones as they were: a program that changed
        // while the question was open keeps its zones.
        auto& proc = alive->getProcessor();
        // Looked up again by index, since a pointer from before the question might no longer be
        // valid.
        const auto* now = proc.getProgramRecord (p);

        // With 10 zones and rows 2 and 5 chosen, a program that now has 9 zones is left untouched,
        // as row 5 could mean another zone. The last test covers all rows, because the highest is
        // checked.
        if (now == nullptr || now->get_num_zones() != zonesBefore || rows[rows.size() - 1] >= zonesBefore)
            return;

        proc.deleteMultipleZones (p, rows);
    });
}

// Flips an int field of the zone shown, directly in the program's record. Indices are checked here
// as well, so a call without a valid zone changes nothing.
void SampleEditorCommands::toggleZoneFlag (int Zone::* field)
{
    auto* program = processor.getProgramRecord (content.getProgramIndex());
    const int z = content.getZoneIndex();

    if (program == nullptr || ! juce::isPositiveAndBelow (z, program->get_num_zones()))
        return;

    // A reference into the zone itself, so the assignment below changes the stored setting.
    auto& value = program->get_zone_unchecked (z).*field;
    // Writes only 0 or 1; any other non-zero value counts as on and becomes 0.
    value = value == 0 ? 1 : 0;
    // Not undoable; the views show the new setting.
    processor.notifyZoneChanged (content.getProgramIndex(), z);
}

void SampleEditorCommands::releaseInstrumentAndEffect()
{
    // The effect runs on the instrument's output: it goes first.
    auto& host = processor.getSamplerHost();
    // Load Effect is enabled only with an instrument loaded, and releasing both keeps to that
    // rule: no effect stays behind without one.
    host.releaseHostedPlugin (host.effectSlot);
    host.releaseHostedPlugin (host.instrumentSlot);
}

// Used by the Exit command, whose call comes from inside the editor being closed.
void SampleEditorCommands::closeEditor()
{
    // The editor deletes the content and this table with it: that happens once
    // the key or menu call that got here has returned.
    juce::Component::SafePointer<ZornaEditor> target (&editor);
    // Runs from the message loop later, so the lambda holds only the safe pointer; this object may
    // be gone by then.
    juce::MessageManager::callAsync ([target]
    {
        // Null when the main editor was deleted before the message arrived, in which case there is
        // nothing left to close.
        if (target != nullptr)
            target->closeSampleEditor();
    });
}
