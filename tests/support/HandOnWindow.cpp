/*
 * Opens a second X connection, grabs the pointer on the root window and fakes a left press at the
 * component's centre; if any step fails the constructor returns early with held still false, and
 * the destructor undoes only what was reached.
 */
#include "support/HandOnWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace guitest
{
    HandOnWindow::HandOnWindow (juce::Component& shown)
    {
        auto* peer = shown.getPeer();
        display = XOpenDisplay (nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (peer == nullptr || display == nullptr || ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            return;

        // Window ids are server-wide, so this connection can use the peer's.
        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto root = DefaultRootWindow (display);
        // Scaled before rounding: a centre of (101, 50) at factor 1.5 gives (151.5, 75), not a
        // rounded logical point.
        const auto centre = (peer->getComponent().getLocalArea (&shown, shown.getLocalBounds()).getCentre().toDouble()
                                * peer->getPlatformScaleFactor()).roundToInt();
        int x = 0, y = 0;
        ::Window child = 0;

        if (! XTranslateCoordinates (display, window, root, centre.x, centre.y, &x, &y, &child))
            return;

        // The grab first, as a window manager has it while it resizes a window: the
        // press and the moves go to it, none to the window under the pointer.
        if (XGrabPointer (display, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                          GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
            return;

        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        // Without this the faked events could stay in Xlib's output buffer.
        XSync (display, False);
        held = true;
    }

    HandOnWindow::~HandOnWindow()
    {
        if (display == nullptr)
            return;

        if (held)
        {
            // Released while still grabbed, so the window under the pointer gets no stray button
            // release.
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XUngrabPointer (display, CurrentTime);
            XSync (display, False);
        }

        XCloseDisplay (display);
    }
}
