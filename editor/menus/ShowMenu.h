#pragma once

/*  Showing one of the editor's pop-up menus: at an anchor component, or at the
    mouse without one, in the editor's look-and-feel. The menu is modal for the
    user but returns at once; onChosen gets the chosen item's id (0 when the menu
    was dismissed) only while the editor still exists, and must check what it
    acts on again. Closing the editor dismisses an open menu. Also the small
    choice menus of the performance page's combo boxes.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZornaEditor;

namespace editormenus
{
    void show (ZornaEditor&, const juce::PopupMenu&, juce::Component* anchor, std::function<void (int result)> onChosen);

    /** The same with further options (columns, an item kept visible); the target
        or the mouse position is set from the anchor. */
    void show (ZornaEditor&, const juce::PopupMenu&, juce::Component* anchor, juce::PopupMenu::Options,
               std::function<void (int result)> onChosen);

    /** Items 1..count with the given (translated) names, the item of ticked
        (an index 0..count-1) ticked. */
    juce::PopupMenu choices (const char* const* names, int count, int ticked);
}
