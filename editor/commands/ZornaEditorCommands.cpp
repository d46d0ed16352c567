// The editor's application commands: the table of names, keys and enabling, and
// what each one runs. Every command works on the processor's current program and
// zone as they are when it runs.

#include "editor/ZornaEditor.h"
#include "editor/commands/EditorCommandIds.h"
#include "editor/commands/ShiftedKeys.h"
#include "processor/Zorna.h"

namespace
{
    using namespace editorcommands;

    // Says when a command can be used. getCommandInfo turns it into the active flag by looking at
    // the current program's zone count.
    enum class Enabled { always, withZones };

    // One row supplies what the command manager is told about a command: its id, name, default key
    // and when it is enabled. What the command runs is not in the row but in the switch in
    // perform, so a new command needs a row here and a case there. With a row alone it is listed
    // and gets its key, but perform returns false for it.
    struct CommandRow
    {
        juce::CommandID id;
        const char* name;
        int keyCode;                  // 0: no default key
        int modifiers;
        Enabled enabled;
    };

    // JUCE's commandModifier is Ctrl on Windows and Linux and the Command key on macOS, so the
    // table's shortcuts follow the platform.
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int ctrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    // In the order getAllCommands gives them. The About command's name is made
    // at run time from the product name.
    const CommandRow commandTable[] = {
        { loadBank,              "Load Bank...",                   0, 0, Enabled::always },
        { saveBankAs,            "Save Bank As...",                0, 0, Enabled::always },
        { resetBank,             "Reset Bank",                     0, 0, Enabled::always },
        { loadProgram,           "Load Program...",                'Q', ctrlShift, Enabled::always },
        { saveProgramAs,         "Save Program As...",             'S', ctrlShift, Enabled::always },
        { resetProgram,          "Reset Program",                  'K', ctrlShift, Enabled::always },
        { renameProgram,         "Rename Program",                 'R', ctrlShift, Enabled::always },
        { exportProgramSfz16,    "Export Program to 16bit SFZ...", 'O', ctrlShift, Enabled::always },
        { exportProgramSfz24,    "Export Program to 24bit SFZ...", 0, 0, Enabled::always },
        { selectPreviousProgram, "Select Previous Program",        juce::KeyPress::leftKey, ctrlShift, Enabled::always },
        { selectNextProgram,     "Select Next Program",            juce::KeyPress::rightKey, ctrlShift, Enabled::always },
        { loadSample,            "Load Sample...",                 'Q', ctrl, Enabled::always },
        { replaceSample,         "Replace Sample...",              0, 0, Enabled::withZones },
        { addNewZone,            "Add New Zone",                   'N', ctrl, Enabled::always },
        { renameZone,            "Rename Zone",                    'R', ctrl, Enabled::withZones },
        { duplicateZone,         "Duplicate Zone",                 'H', ctrl, Enabled::withZones },
        { deleteZone,            "Delete Zone",                    'K', ctrl, Enabled::withZones },
        { deleteAllZones,        "Delete All Zones",               'J', ctrl, Enabled::withZones },
        { exportZonesWav,        "Export Zones to WAV...",         'O', ctrl, Enabled::always },
        { selectPreviousZone,    "Select Previous Zone",           juce::KeyPress::leftKey, ctrl, Enabled::withZones },
        { selectNextZone,        "Select Next Zone",               juce::KeyPress::rightKey, ctrl, Enabled::withZones },
        { checkUpdates,          "Check Updates...",               juce::KeyPress::F2Key, 0, Enabled::always },
        { about,                 "About",                          juce::KeyPress::F1Key, 0, Enabled::always },
        { panic,                 "Panic",                          juce::KeyPress::escapeKey, 0, Enabled::always },
    };

    // Searches from the top and returns the first row with that id. The pointer refers to the
    // constant table, so it stays valid for the life of the program.
    const CommandRow* findRow (juce::CommandID id)
    {
        for (const auto& row : commandTable)
            if (row.id == id)
                return &row;

        // An id that is not in the table gives null, which callers have to test before they use
        // the row.
        return nullptr;
    }

    void openInBrowser (const juce::URL& url)
    {
        url.launchInDefaultBrowser();
    }
}

// Connects the editor to the processor's command manager. Registering makes the manager call
// getAllCommands and then getCommandInfo for each id, so both must already work at this point.
void ZornaEditor::registerCommands()
{
    auto& manager = processor.getCommandManager();
    manager.registerAllCommandsForTarget (this);
    manager.setFirstCommandTarget (this);
    // The default mappings are taken from the infos stored by the registration above. Called
    // before it, this would find none of these commands and leave them without keys.
    manager.getKeyMappings()->resetToDefaultMappings();
    // Keys the focused control does not use end up at the window and run the
    // commands from there.
    addKeyListener (manager.getKeyMappings());

    // Only an empty opener is filled in, so one that was set before this call stays in use.
    if (webPageOpener == nullptr)
        webPageOpener = openInBrowser;
}

void ZornaEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& row : commandTable)
        commands.add (row.id);
}

// Runs at registration and again whenever the manager needs a command's current state, so the
// active flag follows the zones as they come and go. An id without a row leaves info as it was
// passed in.
void ZornaEditor::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* row = findRow (id);

    if (row == nullptr)
        return;

    const auto name = id == about ? juce::translate ("About") + " " + "Zorna" + "..."
                                  : juce::translate (row->name);
    info.setInfo (name, {}, "File", 0);

    // Rows with key code 0 get no default key. Ctrl+Shift+Q goes through the shifted forms too,
    // but Q is not one of the digit or punctuation keys listed there, so only the key itself is
    // added.
    if (row->keyCode != 0)
        shiftedkeys::addDefaultKeypress (info, juce::KeyPress (row->keyCode, juce::ModifierKeys (row->modifiers), 0));

    // There may be no current program; that counts as having no zones. The test is on the number
    // of zones and not on which one is selected, so an active zone command does not prove that
    // perform will see a valid zone index.
    const auto* program = processor.getCurrentProgramRecord();
    const bool hasZones = program != nullptr && program->get_num_zones() > 0;
    info.setActive (row->enabled == Enabled::always || hasZones);
}

// Program and zone are read once, before the switch, so a command gets the pair that was current
// when it was invoked. The result only says whether the id has a case here: it is true whatever
// the called method then does.
bool ZornaEditor::perform (const InvocationInfo& invocation)
{
    const int program = processor.getCurrentProgram();
    const int zone = processor.getCurrentZone();

    switch (invocation.commandID)
    {
        case loadBank:              showImportBankDialog(); break;
        case saveBankAs:            showSaveBankDialog(); break;
        case resetBank:             confirmResetBank(); break;
        case loadProgram:           showImportProgramDialog (program); break;
        case saveProgramAs:         showSaveProgramDialog (program); break;
        case resetProgram:          confirmResetProgram (program); break;
        case renameProgram:         showRenameProgramDialog (program); break;
        case exportProgramSfz16:    showExportSfzDialog (program, 16); break;
        case exportProgramSfz24:    showExportSfzDialog (program, 24); break;
        case selectPreviousProgram: processor.selectPreviousProgram(); break;
        case selectNextProgram:     processor.selectNextProgram(); break;
        case loadSample:            showImportSampleDialog (program); break;
        case replaceSample:         showBrowseSampleDialog (program, zone); break;
        case addNewZone:            processor.addNewZone (program); break;
        case duplicateZone:         confirmDuplicateZone (program, zone); break;
        case deleteZone:            confirmDeleteZone (program, zone); break;
        case deleteAllZones:        confirmDeleteAllZones (program); break;
        case exportZonesWav:        showExportSamplesDialog (program); break;
        case selectPreviousZone:    processor.selectPreviousZone(); break;
        case selectNextZone:        processor.selectNextZone(); break;
        // Only opens the product page; no version is fetched or compared here. The opener is the
        // one registerCommands made sure of.
        case checkUpdates:          webPageOpener (juce::URL (productPage)); break;
        case about:                 showAboutBox(); break;

        case renameZone:
        {
            juce::SparseSet<int> zones;

            // The range is half open: zone 3 gives 3 to 4, which holds zone 3 alone. A negative
            // zone leaves the set empty, and the upper test keeps zone + 1 from overflowing. The
            // dialog is called in either case, so it has to cope with an empty set.
            if (zone >= 0 && zone < std::numeric_limits<int>::max())
                zones.addRange ({ zone, zone + 1 });

            showRenameZonesDialog (program, zones);
            break;
        }

        case panic:                 processor.panic(); break;

        default:
            return false;
    }

    return true;
}
