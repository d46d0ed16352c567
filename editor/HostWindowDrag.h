#pragma once

/*  Whether the musician is dragging the window that holds the editor: a mouse
    button is held on the X server with the pointer on the top-level window around
    the editor's own (a window manager's frame, its edges and title bar included).
    A host resizes its plug-in's view when its window's size changes, and passes on
    alike the sizes the window manager gives as the window is made, mapped, placed
    or shown again; only this one comes from a hand on the window. Asks the server
    (a round trip): for the host's resizes only. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace hostwindowdrag
{
    /** True while a pointer button is held on the top-level window around the
        component's own window. */
    bool isHeld (juce::Component&);
}
