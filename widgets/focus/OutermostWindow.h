#pragma once

/*  The window just below the root that holds one of ours: the host's top-level
    window, or the window manager's frame around it. X11 only; asks the server
    (a round trip per level). Message thread only.
*/

typedef struct _XDisplay Display;

namespace x11windows
{
    /** Itself when it is a top-level window; 0 when the server does not know it. */
    unsigned long outermostAround (::Display* display, unsigned long window);
}
