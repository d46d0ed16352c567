// Events of a drop that a round trip elsewhere read into Xlib's queue: the
// window must see them there and handle them, or the drag source waits.

// Catch first: Xlib's macros (Always, None) would rename its names.
#include <catch2/catch.hpp>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/dragdrop/WindowSystemEvents.h"

TEST_CASE ("A drop's selection answer waiting in Xlib's queue behind the change of its property is handled", "[editor][drop]")
{
    juce::Component window;
    window.setBounds (0, 0, 120, 80);
    window.addToDesktop (0);
    window.setVisible (true);
    REQUIRE (window.getPeer() != nullptr);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    REQUIRE (display != nullptr);
    const auto handle = (::Window) window.getPeer()->getNativeHandle();

    auto queued = [display]
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        return XEventsQueued (display, QueuedAlready);
    };

    // Nothing of the window's own start waits in the queue.
    for (int i = 0; i < 100 && queued() > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    REQUIRE (queued() == 0);

    // What the source sends for a drop's files: it writes the property the
    // window asked for, then answers; both read off the socket by a round trip.
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        XEvent answer {};
        answer.xselection.type = SelectionNotify;
        answer.xselection.display = display;
        answer.xselection.requestor = handle;
        answer.xselection.selection = XInternAtom (display, "XdndSelection", False);
        answer.xselection.target = XInternAtom (display, "text/uri-list", False);
        answer.xselection.property = None;

        XEvent property {};
        property.xproperty.type = PropertyNotify;
        property.xproperty.display = display;
        property.xproperty.window = handle;
        property.xproperty.atom = XInternAtom (display, "JXSelectionWindowProperty", False);
        property.xproperty.state = PropertyNewValue;

        // Put back at the queue's head, so the property's change comes first.
        XPutBackEvent (display, &answer);
        XPutBackEvent (display, &property);
    }

    CHECK (windowsystemevents::areEventsQueued());

    windowsystemevents::dispatchQueuedEventsSoon();

    for (int i = 0; i < 100 && queued() > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    CHECK (queued() == 0);
}
