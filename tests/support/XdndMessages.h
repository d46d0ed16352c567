#pragma once

// The client messages of the X11 drag-and-drop protocol, for the test's own drag
// source and drop target (plain Xlib programs, as a file manager is).
#include <X11/Xlib.h>

namespace xdnd
{
    inline Atom atom (Display* display, const char* name)   { return XInternAtom (display, name, False); }

    /** Sends a protocol message of that type to a window: data.l[0] is the
        sender's window, the other four longs follow. */
    inline void send (Display* display, Window to, Window from, const char* type, long l1, long l2, long l3, long l4)
    {
        XClientMessageEvent m {};
        m.type = ClientMessage;
        m.display = display;
        m.window = to;
        m.message_type = atom (display, type);
        m.format = 32;
        m.data.l[0] = (long) from;
        m.data.l[1] = l1;
        m.data.l[2] = l2;
        m.data.l[3] = l3;
        m.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, (XEvent*) &m);
        XFlush (display);
    }
}
