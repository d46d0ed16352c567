#include "support/XWindowState.h"

#include <X11/Xlib.h>

namespace xwindowstate
{
    bool isViewable (unsigned long windowId)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XWindowAttributes attributes {};
        const bool viewable = XGetWindowAttributes (display, (Window) windowId, &attributes) != 0
                           && attributes.map_state == IsViewable;
        XCloseDisplay (display);
        return viewable;
    }
}
