#pragma once

/*  The window system settles the keyboard focus of new and closed windows on its
    own time: a new dialog asks for the focus before the window manager has mapped
    it (refused for a window not yet shown), and when a dialog closes the window
    manager may hand the focus elsewhere after the dialog gave it back. Either way
    the user's next keys would go nowhere. These watch a component for a short
    while and give it the focus until its window has it and keeps it, then go.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace focuswhenshown
{
    /** A new dialog window: the given component inside it, or without one the
        component the window's focus order names first (setExplicitFocusOrder),
        gets the focus once the window can take it. */
    void start (juce::Component& window, juce::Component* first = nullptr);

    /** A component that had the focus before a dialog: it gets it back, also when
        the window manager hands the closing window's focus to the window around
        it (or to none) a moment later. Nothing when another dialog has opened
        meanwhile, the component has gone, or the musician has given the focus to
        another window or control since. */
    void restore (juce::Component& component);

    /** How many components are being watched now. */
    int numWatching();
}
