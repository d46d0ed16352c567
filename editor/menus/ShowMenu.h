#pragma once

/*  Showing one of the editor's pop-up menus modally: at an anchor component, or
    at the mouse without one, in the editor's look-and-feel. Returns the chosen
    item's id; 0 when the menu was dismissed or when the editor closed while the
    menu was open (nothing may act then). Also the small choice menus of the
    performance page's combo boxes.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;

namespace editormenus
{
    int show (ZornaEditor&, juce::PopupMenu&, juce::Component* anchor);

    /** The same with further options (columns, an item kept visible); the target
        or the mouse position is set from the anchor. */
    int show (ZornaEditor&, juce::PopupMenu&, juce::Component* anchor, juce::PopupMenu::Options);

    /** Items 1..count with the given (translated) names, the item of ticked
        (an index 0..count-1) ticked. */
    juce::PopupMenu choices (const char* const* names, int count, int ticked);
}
