// zorna_xdnd_target X Y WIDTH HEIGHT
//
// A drop target of its own (another X client, plain Xlib), as a file manager or
// a sequencer window is: it maps a window at X,Y of WIDTH x HEIGHT that
// advertises XdndAware (version 5), answers every XdndPosition with an
// XdndStatus that accepts a copy, and on XdndDrop asks the source for the
// selection as "text/uri-list". It prints, one line each and flushed at once:
//   "ready WINDOW"     once the window is mapped (its decimal id),
//   "enter"            at the source's XdndEnter,
//   "status N"         after answering the N-th XdndPosition,
//   "uri URI"          for every entry of the received list,
//   "finished"         after sending XdndFinished, then exits 0.
// Exits 1 when no drop has come within 60 seconds (a guard, not a timing).

#include <X11/Xatom.h>

#include "../XdndMessages.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
    Display* display = nullptr;
    Window window = 0;

    Atom atom (const char* name) { return xdnd::atom (display, name); }

    void say (const std::string& line)
    {
        std::printf ("%s\n", line.c_str());
        std::fflush (stdout);
    }

    void reply (Window source, const char* type, long l1, long l2, long l3, long l4)
    {
        xdnd::send (display, source, window, type, l1, l2, l3, l4);
    }

    /** Prints the entries of a text/uri-list (CR LF separated, '#' lines are comments). */
    void printUris (const std::string& list)
    {
        size_t start = 0;

        while (start < list.size())
        {
            auto end = list.find ('\n', start);

            if (end == std::string::npos)
                end = list.size();

            auto line = list.substr (start, end - start);

            while (! line.empty() && (line.back() == '\r' || line.back() == '\0'))
                line.pop_back();

            if (! line.empty() && line[0] != '#')
                say ("uri " + line);

            start = end + 1;
        }
    }
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }

    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 2;

    const int x = std::atoi (argv[1]), y = std::atoi (argv[2]);
    const unsigned width = (unsigned) std::atoi (argv[3]), height = (unsigned) std::atoi (argv[4]);
    const int screen = DefaultScreen (display);

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;   // placed where asked, with or without a window manager
    attributes.background_pixel = WhitePixel (display, screen);
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
    window = XCreateWindow (display, RootWindow (display, screen), x, y, width, height, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);

    const long version = 5;
    XChangeProperty (display, window, atom ("XdndAware"), XA_ATOM, 32, PropModeReplace, (const unsigned char*) &version, 1);
    XStoreName (display, window, "zorna_xdnd_target");
    XMapRaised (display, window);
    XFlush (display);

    const Atom uriList = atom ("text/uri-list");
    const Atom received = atom ("ZORNA_XDND_TARGET_DATA");
    Window source = 0;
    bool mapped = false;
    int answered = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < until)
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);

            if (e.type == MapNotify && ! mapped)
            {
                mapped = true;
                say ("ready " + std::to_string ((unsigned long) window));
            }
            else if (e.type == ClientMessage)
            {
                const auto& m = e.xclient;

                if (m.message_type == atom ("XdndEnter"))
                {
                    source = (Window) m.data.l[0];
                    say ("enter");
                }
                else if (m.message_type == atom ("XdndPosition"))
                {
                    source = (Window) m.data.l[0];
                    // Accept a copy anywhere in the window; ask for further positions.
                    reply (source, "XdndStatus", 1 | 2, 0, 0, (long) atom ("XdndActionCopy"));

                    say ("status " + std::to_string (++answered));
                }
                else if (m.message_type == atom ("XdndLeave"))
                {
                    say ("leave");
                }
                else if (m.message_type == atom ("XdndDrop"))
                {
                    source = (Window) m.data.l[0];
                    XConvertSelection (display, atom ("XdndSelection"), uriList, received, window, (Time) m.data.l[2]);
                    XFlush (display);
                }
            }
            else if (e.type == SelectionNotify && e.xselection.property != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;

                if (XGetWindowProperty (display, window, received, 0, 1 << 20, True, AnyPropertyType,
                                        &type, &format, &items, &after, &data) == Success && data != nullptr)
                {
                    printUris (std::string ((const char*) data, items));
                    XFree (data);
                }

                reply (source, "XdndFinished", 1, (long) atom ("XdndActionCopy"), 0, 0);
                say ("finished");
                XCloseDisplay (display);
                return 0;
            }
            else if (e.type == SelectionNotify)
            {
                say ("refused");
                reply (source, "XdndFinished", 0, None, 0, 0);
            }
        }

        struct timespec pause { 0, 2000000 };
        nanosleep (&pause, nullptr);
    }

    say ("no drop");
    XCloseDisplay (display);
    return 1;
}
