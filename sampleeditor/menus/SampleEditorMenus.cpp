/*
 * Builds the sample editor's menus from the current state of the processor and the content, and
 * acts on chosen items that are not commands. getMenu turns a menu bar position into a menu.
 * Command items go through the command manager, while recent files and instrument programs carry
 * an id made of a base constant plus a position. itemChosen subtracts that base again to load the
 * file or select the program, so the methods that hand out ids and itemChosen have to change
 * together.
 */
#include "sampleeditor/menus/SampleEditorMenus.h"
#include "sampleeditor/commands/SampleEditorCommandIds.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/menus/CommandItems.h"
#include "editor/menus/ProgramZoneMenus.h"
#include "processor/Zorna.h"

using namespace sampleeditorcommands;

namespace
{
    /** A sub-menu item that is enabled as asked even when it holds nothing. */
    void addSubMenu (juce::PopupMenu& menu, const juce::String& text, const juce::PopupMenu& subMenu, bool enabled = true)
    {
        menu.addItem (programzonemenus::subMenuItem (text, subMenu, enabled));
    }
}

SampleEditorMenus::SampleEditorMenus (SampleEditorContentComponent& c, ZornaEditor& e)
    : content (c), editor (e), processor (e.getProcessor())
{
}

juce::StringArray SampleEditorMenus::getMenuBarNames()
{
    // The order is a contract with getMenu, whose switch uses the position in this list: "Zoom" is
    // at position 2 and is built by case 2. A name that is inserted or moved needs its case
    // renumbered too.
    return { "File", "Zone", "Zoom", "Edit", "Volume", "Effects", "Cues", "Sampling" };
}

bool SampleEditorMenus::showsZone() const
{
    // Both tests are needed: the record can be null, and the content's zone index can lie outside
    // the program's zones. In a program with no zones no index passes.
    const auto* program = processor.getProgramRecord (content.getProgramIndex());
    return program != nullptr && juce::isPositiveAndBelow (content.getZoneIndex(), program->get_num_zones());
}

juce::PopupMenu SampleEditorMenus::getMenu (int index) const
{
    auto* commands = &processor.getCommandManager();
    juce::PopupMenu menu;

    // Separators only between items: the framework leaves out one that would
    // lead the menu or follow another.
    auto add = [&] (std::initializer_list<juce::CommandID> ids)
    {
        // 0 stands for a separator in these lists, so it can't be used as a command id here. The
        // framework likewise keeps 0 for a menu closed without a choice.
        for (const auto id : ids)
            if (id == 0)
                menu.addSeparator();
            else
                commanditems::add (menu, *commands, id);
    };

    switch (index)
    {
        case 0: menu = fileMenu(); break;
        case 1: menu = zoneMenu(); break;
        case 2: add ({ zoomIn, zoomOut, 0, zoomAll, zoomSelection }); break;
        case 3: add ({ undo, redo, repeat, 0, undoEnabled, 0, cut, copy, paste, mixPaste, trim, 0,
                       selectAll, selectNone, 0, trimSilence });
                break;
        case 4: add ({ insertSilence, 0, mute, normalize, fadeIn, fadeOut }); break;
        case 5: add ({ resample, 0, reverse, invertPolarity, swapChannels, 0, removeDc }); break;

        case 6:
        {
            // The closing 0 sets a separator before the transients sub-menu, which is added by
            // hand because add takes command ids only.
            add ({ insertSlice, removeSlicesInSelection, removeAllSlices, 0 });
            juce::PopupMenu transients;
            commanditems::add (transients, *commands, detectThreshold25);
            commanditems::add (transients, *commands, detectThreshold50);
            commanditems::add (transients, *commands, detectThreshold75);
            commanditems::add (transients, *commands, detectThreshold100);
            addSubMenu (menu, juce::translate ("Slice Samples at Transients"), transients);
            add ({ sliceAtBeats, 0, renderSlices, exportSlicesMidi, 0, stopAtSliceEnd, whiteKeysOnly, 0, loopSelection });
            break;
        }

        case 7: menu = samplingMenu(); break;
        default: break;
    }

    // Set after the switch because cases 0, 1 and 7 assign a whole menu, which would replace a
    // look-and-feel set earlier. An index without a case arrives here with an empty menu.
    menu.setLookAndFeel (processor.getLookAndFeel());
    return menu;
}

juce::PopupMenu SampleEditorMenus::fileMenu() const
{
    auto* commands = &processor.getCommandManager();
    juce::PopupMenu menu;
    commanditems::add (menu, *commands, loadProgram);
    addSubMenu (menu, juce::translate ("Recent Programs"),
                programzonemenus::recentFiles (processor.getRecentPrograms(), recentPrograms));
    menu.addSeparator();
    commanditems::add (menu, *commands, saveProgramAs);
    commanditems::add (menu, *commands, exportProgramSfz16);
    commanditems::add (menu, *commands, exportProgramSfz24);
    menu.addSeparator();
    commanditems::add (menu, *commands, renameProgram);
    commanditems::add (menu, *commands, resetProgram);
    menu.addSeparator();
    commanditems::add (menu, *commands, exitEditor);
    return menu;
}

juce::PopupMenu SampleEditorMenus::zoneMenu() const
{
    // showsZone is worked out afresh for each menu built. The recent samples item is created
    // enabled whether or not a zone is shown.
    return programzonemenus::zoneFileMenu (processor.getCommandManager(),
                                           { loadSample, replaceSample, addNewZone, renameZone, duplicateZone, deleteZone,
                                             deleteAllZones, exportZonesWav },
                                           showsZone(),
                                           programzonemenus::subMenuItem (juce::translate ("Recent Samples"),
                                                                          programzonemenus::recentFiles (processor.getRecentSamples(), recentSamples),
                                                                          true));
}

juce::PopupMenu SampleEditorMenus::instrumentProgramsMenu() const
{
    auto& slot = processor.getSamplerHost().instrumentSlot;
    // Held until the method returns, so that the instance tested for null stays the one asked for
    // its programs, as long as whoever replaces it takes the same lock.
    const juce::ScopedLock sl (slot.lock);
    juce::PopupMenu menu;

    if (slot.instance == nullptr)
        return menu;

    // Every program, however many: choosing any of them selects it.
    const int current = slot.instance->getCurrentProgram();

    // The id carries the program number: program 5 becomes instrumentPrograms + 5, which
    // itemChosen turns back into 5. The ids have no fixed upper end, as the count comes from the
    // plug-in.
    for (int j = 0; j < slot.instance->getNumPrograms(); ++j)
        menu.addItem (instrumentPrograms + j, slot.instance->getProgramName (j), true, j == current);

    return menu;
}

juce::PopupMenu SampleEditorMenus::samplingMenu() const
{
    auto* commands = &processor.getCommandManager();
    auto& host = processor.getSamplerHost();
    // Both flags are read once, so that all sections below agree on what is loaded. effect counts
    // only inside the instrument branches.
    const bool instrument = host.instrumentSlot.instance != nullptr;
    const bool effect = host.effectSlot.instance != nullptr;
    juce::PopupMenu menu;

    if (instrument)
    {
        commanditems::add (menu, *commands, sampleInstrument);
        const auto programs = instrumentProgramsMenu();
        // Greyed out when the list is empty, which also covers an instance that is gone by the
        // time instrumentProgramsMenu tests it again under the lock.
        addSubMenu (menu, juce::translate ("Programs"), programs, programs.getNumItems() > 0);
        commanditems::add (menu, *commands, useStaticBuffers);
        menu.addSeparator();
    }

    // Stands outside the instrument condition, since it is the way to a first instrument. Loading
    // an effect is offered once there is one.
    commanditems::add (menu, *commands, loadInstrument);

    if (instrument)
        commanditems::add (menu, *commands, loadEffect);

    addSubMenu (menu, juce::translate ("Recent Instruments"),
                programzonemenus::recentFiles (processor.getRecentPlugins(), recentInstruments));

    if (instrument)
    {
        menu.addSeparator();
        commanditems::add (menu, *commands, openInstrumentEditor);

        if (effect)
        {
            commanditems::add (menu, *commands, openEffectEditor);
            menu.addSeparator();
        }

        commanditems::add (menu, *commands, closeInstrumentEditor);

        if (effect)
        {
            commanditems::add (menu, *commands, closeEffectEditor);
            menu.addSeparator();
        }

        commanditems::add (menu, *commands, unloadInstrument);

        if (effect)
            commanditems::add (menu, *commands, unloadEffect);
    }

    // A plug-in a restored project named that could not be restored: the slot
    // keeps it for the project until it is unloaded.
    const auto missingInstrument = host.instrumentSlot.getMissingPath();
    const auto missingEffect = host.effectSlot.getMissingPath();

    // One separator serves both entries, so it is added if either path is set.
    if (missingInstrument.isNotEmpty() || missingEffect.isNotEmpty())
        menu.addSeparator();

    if (missingInstrument.isNotEmpty())
    {
        // Disabled, so it only informs and its id needs no branch in itemChosen. The unload
        // command after it lets the user drop the path the slot keeps.
        menu.addItem (missingPlugins, juce::translate ("Missing Instrument") + ": " + missingInstrument, false);
        commanditems::add (menu, *commands, unloadInstrument);
    }

    if (missingEffect.isNotEmpty())
    {
        menu.addItem (missingPlugins + 1, juce::translate ("Missing Effect") + ": " + missingEffect, false);
        commanditems::add (menu, *commands, unloadEffect);
    }

    return menu;
}

// The recent lists are tested first because the last branch has no upper bound and would also take
// any list id above instrumentPrograms. An id that fits no range does nothing.
void SampleEditorMenus::itemChosen (int itemId)
{
    // The range is half open: with a maximum of 10, base to base + 9 match and base + 10 does not.
    auto inList = [itemId] (int base) { return itemId >= base && itemId < base + Zorna::maxRecentFiles; };

    if (inList (recentPrograms))
    {
        loadRecentProgram (itemId - recentPrograms);
    }
    else if (inList (recentSamples))
    {
        editor.appendRecentSample (itemId - recentSamples);
    }
    else if (inList (recentInstruments))
    {
        // An id inside the range can still lie past the end of the list, which may hold fewer
        // files than the maximum, hence the test against the count.
        auto& recent = processor.getRecentPlugins();

        // The load reports a failure itself.
        if (itemId - recentInstruments < recent.getNumFiles())
            processor.loadHostedInstrument (recent.getFile (itemId - recentInstruments));
    }
    else if (itemId >= instrumentPrograms)
    {
        // The host checks the number against the instrument's programs.
        processor.getSamplerHost().setInstrumentProgram (itemId - instrumentPrograms);
    }
}

void SampleEditorMenus::loadRecentProgram (int index)
{
    auto& recent = processor.getRecentPrograms();

    // Only the upper end needs a test: itemChosen passes an index that is already 0 or more.
    if (index >= recent.getNumFiles())
        return;

    // File and program index are copied before the question is asked. Whatever happens to the
    // recent list or the content meanwhile, the answer applies to the file chosen and the program
    // shown at that moment.
    const auto file = recent.getFile (index);
    const int program = content.getProgramIndex();
    juce::Component::SafePointer<ZornaEditor> alive (&editor);

    // With undo off, nothing could bring the program back: asked first.
    editoralerts::askToReplaceProgram (editor, [alive, program, file]
    {
        // Checked again when the answer comes, since the editor may have closed or the program may
        // have gone while the question was open.
        if (alive == nullptr || alive->getProcessor().getProgramRecord (program) == nullptr)
            return;

        // An empty error text means success. The callback has its own copy of the SafePointer, so
        // a failure is shown only if the editor still exists.
        alive->getProcessor().loadProgramFile (program, file, [alive] (const juce::String& error)
        {
            if (alive != nullptr && error.isNotEmpty())
                editoralerts::showError (*alive, error);
        });
    });
}
