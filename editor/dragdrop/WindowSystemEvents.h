#pragma once

/*  A gap in the framework's X11 event handling that leaves a drag-and-drop
    source waiting for an answer the window could give.

    The framework handles its X events only when the connection's socket turns
    readable. A round trip made elsewhere (a pointer query, a window property,
    the check for finished shared-memory paints on each repaint tick) reads every
    event that has arrived into Xlib's queue: the socket is empty again and those
    events wait there until some other event arrives. A drag source sends one
    message and waits for the answer before the next, so an enter, a position or
    the drop's selection read that way is answered only when something else
    reaches the window, with the pointer held still maybe never.

    Elsewhere than on X11 the functions do nothing. Message thread only.
*/
namespace windowsystemevents
{
    /** Whether a drag's messages (or a drop's selection answers, or the change
        of the property that brings them) wait first in Xlib's queue; reads
        nothing from the server. */
    bool areEventsQueued();

    /** Handles the events that wait in Xlib's queue while the socket is empty,
        through the framework's own event callback, from a message of its own
        (once however often this is called before it runs). */
    void dispatchQueuedEventsSoon();

    /** The same for any event: for a round trip of ours (a pointer query) that read
        events into Xlib's queue. */
    void dispatchAnyQueuedEventsSoon();
}
