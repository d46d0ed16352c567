// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/WindowShown.h"

bool windowshown::isOnScreen (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr || ! component.isShowing())
        return false;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr || window == 0)
        return false;

    // The window is the peer's own and lives as long as the peer: asking about it
    // raises no error.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};

    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable;
}
