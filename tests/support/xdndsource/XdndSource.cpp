// zorna_xdnd_source WINDOW X Y drop|leave FILE...
//
// Drags the files onto the X window WINDOW (decimal id) the way a file manager
// does: XdndEnter with "text/uri-list", two XdndPosition messages at the root
// position X,Y (and one pixel beside it), then XdndDrop or XdndLeave. It answers
// the target's request for the selection with the files' URIs. Prints
// "finished" when the target confirms a drop, "left" after a leave; exits 1
// when the target does not answer within two minutes (a guard, not a timing:
// a loaded machine may take long to handle what was dropped).

#include <X11/Xatom.h>

#include "../XdndMessages.h"
#include <X11/Xlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    Display* display = nullptr;
    Window source = 0, target = 0;

    Atom atom (const char* name) { return xdnd::atom (display, name); }

    void send (const char* type, long l1, long l2, long l3, long l4)
    {
        xdnd::send (display, target, source, type, l1, l2, l3, l4);
    }

    std::string uriOf (const std::string& path)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string uri = "file://";

        for (unsigned char c : path)
        {
            if (isalnum (c) || std::strchr ("/-_.~", c) != nullptr)
                uri += (char) c;
            else
                uri += std::string ("%") + hex[c >> 4] + hex[c & 15];
        }

        return uri;
    }

    /** Handles events until the awaited client message arrives; false after the guard time. */
    bool waitFor (const char* type, const std::string& uriList, int seconds = 30)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        const Atom awaited = atom (type);

        while (std::chrono::steady_clock::now() < until)
        {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);

                if (e.type == SelectionRequest)
                {
                    const auto& r = e.xselectionrequest;
                    XSelectionEvent reply {};
                    reply.type = SelectionNotify;
                    reply.display = display;
                    reply.requestor = r.requestor;
                    reply.selection = r.selection;
                    reply.target = r.target;
                    reply.time = r.time;
                    reply.property = None;

                    if (r.target == atom ("text/uri-list"))
                    {
                        XChangeProperty (display, r.requestor, r.property, r.target, 8, PropModeReplace,
                                         (const unsigned char*) uriList.data(), (int) uriList.size());
                        reply.property = r.property;
                    }

                    XSendEvent (display, r.requestor, False, NoEventMask, (XEvent*) &reply);
                    XFlush (display);
                }
                else if (e.type == ClientMessage && e.xclient.message_type == awaited)
                {
                    return true;
                }
            }

            struct timespec pause { 0, 2000000 };
            nanosleep (&pause, nullptr);
        }

        return false;
    }
}

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: %s WINDOW X Y drop|leave FILE...\n", argv[0]);
        return 2;
    }

    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 2;

    target = (Window) std::strtoul (argv[1], nullptr, 10);
    const long x = std::atol (argv[2]), y = std::atol (argv[3]);
    const bool drop = std::strcmp (argv[4], "drop") == 0;

    std::string uriList;

    for (int i = 5; i < argc; ++i)
        uriList += uriOf (argv[i]) + "\r\n";

    source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    // Owned since time 1, so a request stamped with any later time is answered.
    XSetSelectionOwner (display, atom ("XdndSelection"), source, 1);

    const Atom uriType = atom ("text/uri-list");
    XChangeProperty (display, source, atom ("XdndTypeList"), XA_ATOM, 32, PropModeReplace, (const unsigned char*) &uriType, 1);

    // As the protocol has it, a status answers each position, not the enter: the
    // first position follows the enter at once. The target asks for the files on
    // the first message and reports the drag over its window from a later position on.
    send ("XdndEnter", 3L << 24, (long) uriType, None, None);   // version 3, as many sources speak it

    for (long step = 0; step < 2; ++step)
    {
        // A pointer that moves sends its position again, as file managers do while
        // they wait: 60 tries of 2 seconds.
        bool answered = false;

        for (int attempt = 0; attempt < 60 && ! answered; ++attempt)
        {
            send ("XdndPosition", 0, ((x + step) << 16) | (y + step), CurrentTime, (long) atom ("XdndActionCopy"));
            answered = waitFor ("XdndStatus", uriList, 2);
        }

        if (! answered)
        {
            std::puts ("no status after a position");
            return 1;
        }
    }

    if (! drop)
    {
        send ("XdndLeave", 0, 0, 0, 0);
        std::puts ("left");
        XCloseDisplay (display);
        return 0;
    }

    send ("XdndDrop", 0, CurrentTime, 0, 0);

    if (! waitFor ("XdndFinished", uriList, 120))
    {
        std::puts ("no finish after the drop");
        return 1;
    }

    std::puts ("finished");
    XCloseDisplay (display);
    return 0;
}
