#pragma once

/*  Shortcuts that hold Shift with a digit or a punctuation key arrive as the
    character the layout puts on that key ("$" for Shift+4 on US and German
    layouts, "&" for Shift+6 on German ones, "^" on US ones). A shortcut is
    registered with every such character as well, so it works on both layouts.
    A shortcut given as such a character ("*", "+", "#", "/") answers with Shift
    held as well, since one of the layouts types it with Shift. Ctrl+8 also
    answers as the DEL character the X window system makes of it, and "-" as the
    soft hyphen the framework makes of the number pad's minus.
    Letters need nothing: key presses compare them without regard to case.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace shiftedkeys
{
    /** The key itself, followed by the forms it takes on the US and German layouts. */
    juce::Array<juce::KeyPress> withShiftedForms (const juce::KeyPress& key);

    /** Adds the key and its shifted forms to the command's info as default keys. */
    void addDefaultKeypress (juce::ApplicationCommandInfo&, const juce::KeyPress& key);
}
