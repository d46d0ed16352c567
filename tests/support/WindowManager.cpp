#include "support/WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <iostream>

namespace
{
    /** True once a window manager has announced itself on the display's root window
        and the window it named for that still exists: a window manager that was
        killed (an earlier test's) leaves the announcement behind. False also when
        the display refuses the connection, as a loaded server now and then does.
        With settled, also once the window manager has set the keyboard focus: openbox
        announces itself before it gives the focus to a window of its own at the end
        of its start, which on a loaded machine comes seconds later and would take the
        keys from a window the test has focused meanwhile. */
    bool isManaged (bool settled)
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

        bool focusSet = true;

        if (settled)
        {
            Window focus = None;
            int revert = 0;
            XGetInputFocus (display, &focus, &revert);
            focusSet = focus != None && focus != PointerRoot;
        }

        XCloseDisplay (display);
        return exists && focusSet;
    }

    // A guard against a window manager that never comes, not a timing: on a loaded
    // machine openbox takes seconds to announce itself.
    constexpr juce::uint32 startLimitMs = 90000;
}

WindowManager::WindowManager()
{
    if (isManaged (false))
    {
        running = true;
        return;
    }

    if (! juce::File ("/usr/bin/openbox").existsAsFile())
        return;

    // What openbox says goes to a file: a pipe nobody reads would stop it once full.
    output = std::make_unique<juce::TemporaryFile> ("openbox.log");
    const auto deadline = juce::Time::getMillisecondCounter() + startLimitMs;
    int starts = 0;
    juce::StringArray ended;

    while (! running && juce::Time::getMillisecondCounter() < deadline)
    {
        // One that ended before it took the display (its display connection refused
        // on a loaded machine) is started again.
        if (! process.isRunning())
        {
            if (starts > 0)
                ended.add ("openbox ended with " + juce::String (process.getExitCode()) + ": "
                           + output->getFile().loadFileAsString().trim().replace ("\n", " | "));

            if (! process.start (juce::StringArray { "/bin/sh", "-c", "exec /usr/bin/openbox --sm-disable >\"$0\" 2>&1",
                                                     output->getFile().getFullPathName() }, 0))
            {
                juce::Thread::sleep (100);
                continue;
            }

            ++starts;
        }

        // Waits for the announcement and the focus, not for a time: openbox makes
        // them once it runs.
        running = isManaged (true);

        if (! running)
            juce::Thread::sleep (10);
    }

    if (! running)
        std::cerr << "openbox did not take the display within " << startLimitMs / 1000 << " s ("
                  << starts << " starts): " << ended.joinIntoString ("; ") << std::endl;
}

WindowManager::~WindowManager()
{
    if (! process.isRunning())
        return;

    process.kill();

    // The next test in the same process must not take this one's announcement for a
    // running window manager: the server drops it once it has seen the connection
    // close, which a loaded machine delays. Guards only, not timings.
    process.waitForProcessToFinish (30000);

    for (int i = 0; i < 3000 && isManaged (false); ++i)
        juce::Thread::sleep (10);
}
