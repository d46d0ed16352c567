#include "editor/menus/ProgramZoneMenus.h"
#include "editor/commands/EditorCommandIds.h"
#include "processor/Zorna.h"

namespace
{
    juce::String numbered (int index)
    {
        return juce::String::formatted ("%03d ", index + 1);
    }
}

bool programzonemenus::hasValidCurrentZone (Zorna& p)
{
    const auto* program = p.getCurrentProgramRecord();
    const int zone = p.getCurrentZone();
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

        if (file.exists())
            menu.addItem (base + i, file.getFileName());
    }

    return menu;
}

juce::PopupMenu programzonemenus::zoneFileMenu (Zorna& p)
{
    using namespace editorcommands;
    auto* commands = &p.getCommandManager();
    const bool zoneOk = hasValidCurrentZone (p);

    juce::PopupMenu menu;
    menu.addCommandItem (commands, loadSample);

    if (zoneOk)
        menu.addCommandItem (commands, replaceSample);

    menu.addSubMenu (juce::translate ("Recent Samples"), recentFiles (p.getRecentSamples(), recentSamples));
    menu.addSeparator();
    menu.addCommandItem (commands, addNewZone);

    if (zoneOk)
    {
        menu.addSeparator();
        menu.addCommandItem (commands, renameZone);
        menu.addCommandItem (commands, duplicateZone);
        menu.addCommandItem (commands, deleteZone);
        menu.addCommandItem (commands, deleteAllZones);
        menu.addSeparator();
        menu.addCommandItem (commands, exportZonesWav);
    }

    return menu;
}

juce::PopupMenu programzonemenus::programFileMenu (Zorna& p)
{
    using namespace editorcommands;
    auto* commands = &p.getCommandManager();

    juce::PopupMenu menu;
    menu.addCommandItem (commands, loadProgram);
    menu.addCommandItem (commands, loadBank);
    menu.addSubMenu (juce::translate ("Recent Programs"), recentFiles (p.getRecentPrograms(), recentPrograms));
    menu.addSubMenu (juce::translate ("Recent Banks"), recentFiles (p.getRecentBanks(), recentBanks));
    menu.addSeparator();
    menu.addCommandItem (commands, saveProgramAs);
    menu.addCommandItem (commands, saveBankAs);
    menu.addSeparator();
    menu.addCommandItem (commands, exportProgramSfz16);
    menu.addCommandItem (commands, exportProgramSfz24);
    menu.addSeparator();
    menu.addCommandItem (commands, renameProgram);
    menu.addSeparator();
    menu.addCommandItem (commands, resetProgram);
    menu.addCommandItem (commands, resetBank);
    return menu;
}
