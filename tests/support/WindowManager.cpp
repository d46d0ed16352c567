#include "support/WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace
{
    /** True once a window manager has announced itself on the display's root window
        and the window it named for that still exists: a window manager that was
        killed (an earlier test's) leaves the announcement behind. */
    bool isManaged()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        const auto root = DefaultRootWindow (display);
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window named = None;

        if (XGetWindowProperty (display, root, check, 0, 1, False, XA_WINDOW,
                                &type, &format, &items, &after, &data) == Success
            && items == 1 && format == 32 && data != nullptr)
            named = (Window) *reinterpret_cast<unsigned long*> (data);

        if (data != nullptr)
            XFree (data);

        // Looked for among the root's children rather than asked about: a query of
        // a window that is gone would be an X error.
        bool exists = false;
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned int count = 0;

        if (named != None && XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && ! exists; ++i)
                exists = children[i] == named;

            if (children != nullptr)
                XFree (children);
        }

        XCloseDisplay (display);
        return exists;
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
