// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowDrag.h"

namespace
{
    /** The window just below the root that holds the given one (itself when it is a
        top-level window); 0 when the server does not know it. */
    ::Window topLevelAround (::Display* display, ::Window window)
    {
        auto* x11 = juce::X11Symbols::getInstance();

        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                x11->xFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }
}

bool hostwindowdrag::isHeld (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (peer == nullptr || display == nullptr)
        return false;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();

    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;

    // The window is the peer's own and lives as long as the peer: asking about it
    // raises no error. The pointer is asked about at the root, where the window
    // manager's frames are.
    if (x11->xQueryPointer (display, x11->xDefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &buttons) == 0)
        return false;

    if ((buttons & (Button1Mask | Button2Mask | Button3Mask)) == 0 || child == 0)
        return false;

    return child == topLevelAround (display, window);
}
