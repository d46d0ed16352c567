// zorna_embedding_host X Y WIDTH HEIGHT
//
// A host's window of its own (another X client, plain Xlib), as a VST host's
// plug-in window is: it maps a top-level window at X,Y of WIDTH x HEIGHT, into
// which the test embeds the editor as a child window, and takes the keyboard
// focus for itself on a click, as hosts' windows do. It prints "ready WINDOW"
// (its decimal id) once the window is mapped, then serves its events until the
// test ends it or goes. Exits 1 after 120 seconds (a guard, not a timing).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 1;

    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen),
                                               std::atoi (argv[1]), std::atoi (argv[2]),
                                               (unsigned) std::atoi (argv[3]), (unsigned) std::atoi (argv[4]),
                                               0, BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, window, "Zorna test embedding host");

    XSizeHints hints {};
    hints.flags = USPosition | PPosition;
    hints.x = std::atoi (argv[1]);
    hints.y = std::atoi (argv[2]);
    XSetWMNormalHints (display, window, &hints);

    XWMHints wmHints {};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints (display, window, &wmHints);

    XSelectInput (display, window, StructureNotifyMask | ButtonPressMask | FocusChangeMask);
    XMapRaised (display, window);

    // A window manager that is still starting may take the map request and not
    // act on it yet: the request is made again now and then, and a window that
    // never shows ends the program (the test then fails instead of waiting).
    const int xfd = ConnectionNumber (display);
    const auto start = std::chrono::steady_clock::now();
    auto lastRequest = start;
    bool mapped = false;

    while (! mapped)
    {
        while (XPending (display) > 0 && ! mapped)
        {
            XEvent e;
            XNextEvent (display, &e);
            mapped = e.type == MapNotify && e.xmap.window == window;
        }

        if (mapped)
            break;

        const auto now = std::chrono::steady_clock::now();

        if (now - start > std::chrono::seconds (60))
        {
            std::fprintf (stderr, "the window was not mapped within 60 s\n");
            return 1;
        }

        if (now - lastRequest > std::chrono::seconds (2))
        {
            lastRequest = now;
            XMapRaised (display, window);
            XFlush (display);
        }

        pollfd fds[1] = { { xfd, POLLIN, 0 } };
        poll (fds, 1, 100);
    }

    std::printf ("ready %lu\n", (unsigned long) window);
    std::fflush (stdout);

    const pid_t parent = getppid();

    for (int waited = 0; waited < 120000 && getppid() == parent;)
    {
        pollfd fds[1] = { { xfd, POLLIN, 0 } };

        if (poll (fds, 1, 100) == 0)
        {
            waited += 100;
            continue;
        }

        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);

            // A host's window takes the keys when clicked outside its plug-in.
            if (e.type == ButtonPress && e.xbutton.window == window)
                XSetInputFocus (display, window, RevertToParent, e.xbutton.time);
        }
    }

    return 1;
}
