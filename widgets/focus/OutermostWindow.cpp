// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/focus/OutermostWindow.h"

namespace x11windows
{
    // Takes no X lock itself: the caller holds one around the call, as EscapeKeeper does.
    unsigned long outermostAround (::Display* display, unsigned long window)
    {
        auto* x11 = juce::X11Symbols::getInstance();

        // Climbs one parent per turn until the parent is the root.
        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, (::Window) window, &root, &parent, &children, &count) == 0)
                return 0;

            // Xlib allocates the child list although only the parent is wanted, so it is freed on
            // every turn.
            if (children != nullptr)
                x11->xFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }
}
