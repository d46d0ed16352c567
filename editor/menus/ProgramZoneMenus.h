#pragma once

/*  The menus of the performance page's program and zone selectors: the lists
    that jump to another program or zone, and the file menus with the loading,
    saving and editing commands and the recent files. Built for one showing each;
    the editor shows them and acts on the result (ZornaEditorMenus.cpp).
*/

#include <juce_gui_extra/juce_gui_extra.h>

class Zorna;

namespace programzonemenus
{
    /** Ids of the recent entries: base + the entry's index in its list. */
    enum RecentBase
    {
        recentSamples = 1000,
        recentPrograms = 1000,
        recentBanks = 2000
    };

    /** 128 items "001 " + name .. "128 " + name, ids 1..128, the current one ticked. */
    juce::PopupMenu programList (Zorna&);

    /** One item per zone of the current program, "001 " + its description, ids
        from 1, the current zone ticked; empty without zones. */
    juce::PopupMenu zoneList (Zorna&);

    /** The entries of a recent list whose files exist, newest first, showing the
        file name; a missing file is left out but keeps its index (and id). */
    juce::PopupMenu recentFiles (const juce::RecentlyOpenedFilesList&, int base);

    /** The command ids of the zone file menu's items, which each window has its own of. */
    struct ZoneFileCommands
    {
        int loadSample, replaceSample, addNewZone, renameZone, duplicateZone, deleteZone, deleteAllZones, exportZonesWav;
    };

    /** Load, replace, recent samples (the item as given), add, rename, duplicate,
        delete, export; the items that act on a zone only when one is shown. */
    juce::PopupMenu zoneFileMenu (juce::ApplicationCommandManager&, const ZoneFileCommands&, bool zoneShown,
                                  juce::PopupMenu::Item recentSamples);

    /** A sub-menu item, enabled as asked (the framework's addSubMenu disables an empty one). */
    juce::PopupMenu::Item subMenuItem (const juce::String& text, juce::PopupMenu subMenu, bool enabled);

    /** The performance page's: its commands, for the current zone. */
    juce::PopupMenu zoneFileMenu (Zorna&);

    /** Program and bank loads with recent programs and banks, saves, exports,
        rename and reset. */
    juce::PopupMenu programFileMenu (Zorna&);

    /** True when the current zone index names a zone of the current program. */
    bool hasValidCurrentZone (Zorna&);
}
