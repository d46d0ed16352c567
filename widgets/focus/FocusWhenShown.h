#pragma once

/*  A new dialog window asks for the keyboard focus before the window manager has
    mapped it, and the window system refuses a focus for a window not yet shown:
    the user's first keys would go to the window behind. This gives the window's
    first component the focus once the window can take it, and then goes. The
    first component is the one the focus order names first (setExplicitFocusOrder).
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace focuswhenshown
{
    /** Starts watching the window (a top-level component on the desktop). */
    void start (juce::Component& window);
}
