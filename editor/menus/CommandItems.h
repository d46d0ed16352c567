#pragma once

/*  Command items of the menus, showing one key text per command. A command
    answers to its key and to the forms that key takes on other keyboard layouts
    (shiftedkeys: Ctrl+Shift+4 also as Ctrl+"$", Ctrl+8 also as the DEL character
    the window system makes of it); the framework's own command item lists them
    all, some in characters the menu font has no glyph for. The menus show the
    key the command was given, the first of its keys. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace commanditems
{
    /** The command's first key as a menu shows it ("ctrl + shift + Q", or
        "shortcut: '+'" for a key without modifiers); empty when it has none. */
    juce::String keyText (juce::ApplicationCommandManager&, juce::CommandID);

    /** Adds the command as the framework's command item does (its current name,
        enabling and tick; choosing it runs the command through the manager),
        showing keyText as its shortcut. A command the manager does not know adds
        nothing. */
    void add (juce::PopupMenu&, juce::ApplicationCommandManager&, juce::CommandID);
}
