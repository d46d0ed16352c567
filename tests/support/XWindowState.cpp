/*
 * Asks the X server about windows, focus, positions and pixels over connections separate from the
 * framework's. Most functions open a Connection for the length of one call: it traps its own
 * protocol errors, the function sends its requests, and hadErrors() tells whether one failed, so
 * that a vanished window becomes an empty answer. The trap's state is static, so Connections must
 * follow one another and never overlap. captureScreen() and FocusAndUnmap open plain displays
 * without the trap; the latter keeps its display for its whole life, because events reach only a
 * client that stays connected.
 */
#include "support/XWindowState.h"
#include "testhost/XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    /*  The tests install no X error handler, as a bare host: a window asked about
        may be destroyed by its client meanwhile, and the error that causes would end
        the process. While one lives, the errors of its connection are counted
        instead; other connections' errors still go to the handler before it.
    */
    class Connection
    {
    public:
        Connection() : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            trapped = display;
            // The count is shared by successive Connections, so what an earlier one left must not
            // count against this one.
            errors = 0;
            previous = XSetErrorHandler (countError);
        }

        ~Connection()
        {
            if (display == nullptr)
                return;

            // Requests without a reply may still be buffered or fail late. The round trip brings
            // their errors in while countError is still installed; giveFocus() relies on this.
            XSync (display, False);
            XSetErrorHandler (previous);
            trapped = nullptr;
            XCloseDisplay (display);
        }

        Display* get() const noexcept      { return display; }
        // Xlib reports errors asynchronously, so the count is only meaningful after a round trip.
        bool hadErrors() const             { XSync (display, False); return errors > 0; }

    private:
        static int countError (Display* d, XErrorEvent* e)
        {
            if (d == trapped)
            {
                ++errors;
                return 0;
            }

            return previous != nullptr ? previous (d, e) : 0;
        }

        Display* display;
        // One set for the process, as an X error handler takes no user data. A second Connection
        // opened inside the first would store countError as previous, and another connection's
        // error would then recurse without end.
        static inline Display* trapped = nullptr;
        static inline int errors = 0;
        static inline XErrorHandler previous = nullptr;
    };

    /** The window that has the keyboard focus; 0 for none. */
    Window inputFocus (Display* display)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        // PointerRoot is a mode, not a window, and must not reach calls that expect an id.
        return focus == None || focus == PointerRoot ? 0 : focus;
    }

    /** The child of the root that holds the window, or 0. */
    Window topLevelOf (Display* display, Window window)
    {
        const auto rootWindow = DefaultRootWindow (display);

        // Climbs one parent at a time. For a client in a frame on the root, the first pass moves
        // to the frame and the second returns it; a menu directly on the root returns itself at
        // once. The root itself gives 0.
        while (window != 0 && window != rootWindow)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (! XQueryTree (display, window, &root, &parent, &children, &count))
                return 0;

            // Xlib allocates the child list even though only the parent is wanted here.
            if (children != nullptr)
                XFree (children);

            if (parent == root)
                return window;

            window = parent;
        }

        return 0;
    }
}

namespace xwindowstate
{
    bool isViewable (unsigned long windowId)
    {
        const Connection connection;
        auto* display = connection.get();

        if (display == nullptr)
            return false;

        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, (Window) windowId, &attributes) != 0
            && attributes.map_state == IsViewable && ! connection.hadErrors();
    }

    std::vector<unsigned long> viewableTopLevels()
    {
        const Connection connection;
        auto* display = connection.get();
        std::vector<unsigned long> result;

        if (display == nullptr)
            return result;

        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};

                // A child destroyed since the query fails here and is skipped; hadErrors() is not
                // asked, so the others stay in the result. The order is the server's stacking
                // order, bottom first.
                if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                    result.push_back (children[i]);
            }
        }

        if (children != nullptr)
            XFree (children);

        return result;
    }

    unsigned long focusedTopLevel()
    {
        const Connection connection;
        auto* display = connection.get();

        if (display == nullptr)
            return 0;

        const auto focus = inputFocus (display);
        const auto window = focus != 0 ? topLevelOf (display, focus) : 0;
        return connection.hadErrors() ? 0 : window;
    }

    unsigned long focusWindow()
    {
        const Connection connection;
        auto* display = connection.get();

        if (display == nullptr)
            return 0;

        return inputFocus (display);
    }

    void giveFocus (unsigned long windowId)
    {
        const Connection connection;

        // Only queues the request; the Connection's destructor sends it. A window that is not
        // viewable makes it fail silently, so a caller has to ask focusWindow() for the outcome.
        if (auto* display = connection.get())
            XSetInputFocus (display, (Window) windowId, RevertToParent, CurrentTime);
    }

    std::optional<juce::Point<int>> focusWindowOrigin()
    {
        // This Connection has ended by the time windowOrigin() opens its own.
        const auto focus = focusWindow();
        return focus != 0 ? windowOrigin (focus) : std::nullopt;
    }

    std::optional<juce::Point<int>> windowOrigin (unsigned long windowId)
    {
        const Connection connection;
        auto* display = connection.get();

        if (display == nullptr)
            return {};

        Window child = 0;
        int x = 0, y = 0;

        if (! XTranslateCoordinates (display, (Window) windowId, DefaultRootWindow (display), 0, 0, &x, &y, &child)
             || connection.hadErrors())
            return {};

        return juce::Point<int> (x, y);
    }

    std::optional<juce::Rectangle<int>> windowBounds (unsigned long windowId)
    {
        const Connection connection;
        auto* display = connection.get();

        if (display == nullptr)
            return {};

        XWindowAttributes attributes {};
        Window child = 0;
        int x = 0, y = 0;

        if (! XGetWindowAttributes (display, (Window) windowId, &attributes)
             || ! XTranslateCoordinates (display, (Window) windowId, DefaultRootWindow (display), 0, 0, &x, &y, &child)
             || connection.hadErrors())
            return {};

        // The translated point lies inside the border, while width and height leave it out. With
        // the inside at (102, 52), 200 x 100 and a border of 2, the result is (100, 50), 204 x
        // 104.
        const auto border = attributes.border_width;
        return juce::Rectangle<int> (x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border);
    }

    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr || area.isEmpty())
        {
            if (display != nullptr)
                XCloseDisplay (display);

            return {};
        }

        // An area beyond the screen would be a protocol error, which ends the process.
        const juce::Rectangle<int> screen (DisplayWidth (display, DefaultScreen (display)),
                                           DisplayHeight (display, DefaultScreen (display)));

        // Partial overlap is refused, not clipped: on a screen 1280 wide, an area from x 1200 of
        // width 100 gives a null image.
        if (! screen.contains (area))
        {
            XCloseDisplay (display);
            return {};
        }

        // Whatever the clients sent before now is on the screen once the server has
        // answered this connection's request.
        XSync (display, False);
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        juce::Image result;

        if (image != nullptr)
        {
            // XDestroyImage frees the pixels too, so the conversion comes first.
            result = testhost::toJuceImage (*image);
            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return result;
    }
}

struct xwindowstate::FocusAndUnmap::Listener
{
    Display* display = XOpenDisplay (nullptr);
};

xwindowstate::FocusAndUnmap::FocusAndUnmap (unsigned long windowId) : listener (std::make_unique<Listener>())
{
    if (listener->display != nullptr)
    {
        XSelectInput (listener->display, (Window) windowId, FocusChangeMask | StructureNotifyMask);
        // Once this returns the server has the selection, so an unmap that follows the constructor
        // is not missed.
        XSync (listener->display, False);
    }
}

// Defined here because the unique_ptr needs the complete Listener to delete it.
xwindowstate::FocusAndUnmap::~FocusAndUnmap()
{
    if (listener->display != nullptr)
        XCloseDisplay (listener->display);
}

// Adds to what earlier calls collected: after "focus out" was returned once, a later unmap makes
// the next call return both.
juce::StringArray xwindowstate::FocusAndUnmap::heard()
{
    if (listener->display == nullptr)
        return events;

    XSync (listener->display, False);

    // XNextEvent blocks on an empty queue, hence the check before each read.
    while (XPending (listener->display) > 0)
    {
        XEvent event;
        XNextEvent (listener->display, &event);

        // Other structure events are read and dropped. The NotifyNormal test also leaves out focus
        // changes caused by a keyboard grab starting or ending.
        if (event.type == UnmapNotify)
            events.add ("unmapped");
        else if (event.type == FocusOut && event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer
                  && event.xfocus.mode == NotifyNormal)
            events.add ("focus out");
    }

    return events;
}
