// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/OutermostWindow.h"
#include "editor/HostWindowDrag.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{

    /** The round trips above read whatever events had arrived into Xlib's queue,
        where the framework, which waits for the socket to turn readable, would
        leave them until something else arrives: they are handled at the loop's
        next turn. */
    void dispatchQueuedEventsSoon (::Display* display)
    {
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) <= 0)
            return;

        juce::MessageManager::callAsync ([]
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            if (auto* d = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (d));
        });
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
    const bool pressed = x11->xQueryPointer (display, x11->xDefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0
                          && (buttons & (Button1Mask | Button2Mask | Button3Mask)) != 0 && child != 0;
    const bool held = pressed && child == (::Window) x11windows::outermostAround (display, window);
    dispatchQueuedEventsSoon (display);
    return held;
}
