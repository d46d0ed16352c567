#include "support/XWindowState.h"
#include "testhost/XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr || area.isEmpty())
        {
            if (display != nullptr)
                XCloseDisplay (display);

            return {};
        }

        // An area beyond the screen would be a protocol error, which ends the process.
        const juce::Rectangle<int> screen (DisplayWidth (display, DefaultScreen (display)),
                                           DisplayHeight (display, DefaultScreen (display)));

        if (! screen.contains (area))
        {
            XCloseDisplay (display);
            return {};
        }

        // Whatever the clients sent before now is on the screen once the server has
        // answered this connection's request.
        XSync (display, False);
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        juce::Image result;

        if (image != nullptr)
        {
            result = testhost::toJuceImage (*image);
            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return result;
    }
}
