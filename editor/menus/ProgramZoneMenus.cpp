/*
 * Builds the program and zone menus from the processor's current state and changes nothing itself.
 * List items carry their index plus one, recent files a base plus their index, and commands their
 * own command id, so the caller can work out the choice from the result alone. The zone file menu
 * has a general form that takes command ids and a ready-made recent item, and a second form that
 * fills these in for the current zone.
 */
#include "editor/menus/ProgramZoneMenus.h"
#include "editor/commands/EditorCommandIds.h"
#include "editor/menus/CommandItems.h"
#include "processor/Zorna.h"

namespace
{
    juce::String numbered (int index)
    {
        // Counts from one and pads to at least three digits: index 0 gives "001 ", index 99 gives
        // "100 ".
        return juce::String::formatted ("%03d ", index + 1);
    }
}

bool programzonemenus::hasValidCurrentZone (Zorna& p)
{
    const auto* program = p.getCurrentProgramRecord();
    const int zone = p.getCurrentZone();
    // The order matters: the program is tested for null before its zone count is read.
    return program != nullptr && zone >= 0 && zone < program->get_num_zones();
}

juce::PopupMenu programzonemenus::programList (Zorna& p)
{
    juce::PopupMenu menu;
    const int current = p.getCurrentProgram();

    for (int i = 0; i < p.getNumPrograms(); ++i)
        menu.addItem (i + 1, numbered (i) + p.getProgramName (i), true, i == current);

    return menu;
}

juce::PopupMenu programzonemenus::zoneList (Zorna& p)
{
    juce::PopupMenu menu;
    const auto* program = p.getCurrentProgramRecord();

    if (program == nullptr)
        return menu;

    const int current = p.getCurrentZone();

    // The zone access is unchecked, so this loop's limit is what keeps the index valid.
    for (int i = 0; i < program->get_num_zones(); ++i)
        menu.addItem (i + 1, numbered (i) + program->get_zone_unchecked (i).get_description(), true, i == current);

    return menu;
}

juce::PopupMenu programzonemenus::recentFiles (const juce::RecentlyOpenedFilesList& recent, int base)
{
    juce::PopupMenu menu;

    for (int i = 0; i < recent.getNumFiles(); ++i)
    {
        const auto file = recent.getFile (i);

        // The id uses the list index, not the number of items added. With base 1000 and the second
        // of three files missing, the ids are 1000 and 1002, which still lead to the right
        // entries.
        if (file.exists())
            menu.addItem (base + i, file.getFileName());
    }

    return menu;
}

juce::PopupMenu programzonemenus::zoneFileMenu (juce::ApplicationCommandManager& commands, const ZoneFileCommands& ids,
                                                bool zoneShown, juce::PopupMenu::Item recentSamplesItem)
{
    juce::PopupMenu menu;
    commanditems::add (menu, commands, ids.loadSample);

    // Without a zone only loading, the recent samples and adding a zone remain.
    if (zoneShown)
        commanditems::add (menu, commands, ids.replaceSample);

    menu.addItem (std::move (recentSamplesItem));
    menu.addSeparator();
    commanditems::add (menu, commands, ids.addNewZone);

    if (zoneShown)
    {
        menu.addSeparator();
        commanditems::add (menu, commands, ids.renameZone);
        commanditems::add (menu, commands, ids.duplicateZone);
        commanditems::add (menu, commands, ids.deleteZone);
        commanditems::add (menu, commands, ids.deleteAllZones);
        menu.addSeparator();
        commanditems::add (menu, commands, ids.exportZonesWav);
    }

    return menu;
}

juce::PopupMenu programzonemenus::zoneFileMenu (Zorna& p)
{
    using namespace editorcommands;
    auto recent = recentFiles (p.getRecentSamples(), recentSamples);
    // Counted before the menu is moved into the item below, which may leave it empty.
    const bool any = recent.getNumItems() > 0;

    return zoneFileMenu (p.getCommandManager(),
                         { loadSample, replaceSample, addNewZone, renameZone, duplicateZone, deleteZone, deleteAllZones, exportZonesWav },
                         hasValidCurrentZone (p), subMenuItem (juce::translate ("Recent Samples"), std::move (recent), any));
}

juce::PopupMenu::Item programzonemenus::subMenuItem (const juce::String& text, juce::PopupMenu subMenu, bool enabled)
{
    juce::PopupMenu::Item item (text);
    // The framework numbers an item made from its text -1, which a click would
    // choose, closing the menu: a sub-menu's name opens the sub-menu, as one added
    // with addSubMenu does.
    item.itemID = 0;
    item.subMenu = std::make_unique<juce::PopupMenu> (std::move (subMenu));
    item.isEnabled = enabled;
    return item;
}

juce::PopupMenu programzonemenus::programFileMenu (Zorna& p)
{
    using namespace editorcommands;
    auto* commands = &p.getCommandManager();

    juce::PopupMenu menu;
    commanditems::add (menu, *commands, loadProgram);
    commanditems::add (menu, *commands, loadBank);
    // Programs count from 1000 and banks from 2000, so the two lists stay apart in one menu while
    // the programs have at most 1000 entries. Recent samples also start at 1000, so a result has
    // meaning only together with the menu it came from.
    menu.addSubMenu (juce::translate ("Recent Programs"), recentFiles (p.getRecentPrograms(), recentPrograms));
    menu.addSubMenu (juce::translate ("Recent Banks"), recentFiles (p.getRecentBanks(), recentBanks));
    menu.addSeparator();
    commanditems::add (menu, *commands, saveProgramAs);
    commanditems::add (menu, *commands, saveBankAs);
    menu.addSeparator();
    commanditems::add (menu, *commands, exportProgramSfz16);
    commanditems::add (menu, *commands, exportProgramSfz24);
    menu.addSeparator();
    commanditems::add (menu, *commands, renameProgram);
    menu.addSeparator();
    commanditems::add (menu, *commands, resetProgram);
    commanditems::add (menu, *commands, resetBank);
    return menu;
}
