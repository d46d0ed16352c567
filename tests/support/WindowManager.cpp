#include "support/WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace
{
    /** True once a window manager has announced itself on the display's root window. */
    bool isManaged()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                               &type, &format, &items, &after, &data) == Success
                           && items == 1;

        if (data != nullptr)
            XFree (data);

        XCloseDisplay (display);
        return found;
    }
}

WindowManager::WindowManager()
{
    if (isManaged())
    {
        running = true;
        return;
    }

    if (! juce::File ("/usr/bin/openbox").existsAsFile())
        return;

    // On a loaded machine openbox now and then ends before it takes the display
    // (seen in parallel runs): it is started again, a few times at most.
    for (int attempt = 0; attempt < 4 && ! running; ++attempt)
    {
        if (! process.start ("/usr/bin/openbox --sm-disable", 0))
            return;

        // Waits for the announcement, not for a time: openbox makes it once it runs.
        for (int i = 0; i < 2000 && process.isRunning() && ! isManaged(); ++i)
            juce::Thread::sleep (5);

        running = isManaged();
    }
}

WindowManager::~WindowManager()
{
    if (process.isRunning())
        process.kill();
}
