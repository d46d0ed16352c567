// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/OutermostWindow.h"
#include "editor/HostWindowDrag.h"
#include "editor/dragdrop/WindowSystemEvents.h"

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
    // The round trips read whatever events had arrived into Xlib's queue.
    windowsystemevents::dispatchAnyQueuedEventsSoon();
    return held;
}
