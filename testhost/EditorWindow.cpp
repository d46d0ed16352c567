#include "EditorWindow.h"
#include "KeptVst2Editor.h"
#include "LiveAudio.h"
#include "PluginSession.h"
#include "Report.h"
#include "XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace testhost
{

namespace
{
    ::Display* display = nullptr;

    // The window a host gives a plug-in editor: native title bar, not resizable
    // here, closed by the host only. Made on the desktop first, it is there (and
    // its size read back from the window manager) before it takes the editor.
    class HostWindow final : public juce::DocumentWindow
    {
    public:
        explicit HostWindow (juce::Component& editor, bool onDesktopFirst = false, bool resizable = false)
            : juce::DocumentWindow (editor.getName().isNotEmpty() ? editor.getName() : juce::String ("Editor"),
                                    juce::Colours::black, onDesktopFirst ? allButtons : 0, onDesktopFirst)
        {
            setUsingNativeTitleBar (true);

            // The window manager's frame then resizes it: by a hand on its edge, or
            // by the window manager itself.
            if (resizable)
                setResizable (true, false);
            setContentNonOwned (&editor, true);

            if (! onDesktopFirst)
            {
                setTopLeftPosition (0, 0);
                addToDesktop();
            }

            setVisible (true);
        }

        ~HostWindow() override  { clearContentComponent(); }

        void closeButtonPressed() override {}
    };

    // Where a point of the editor is on the screen (root window coordinates).
    juce::Result toScreen (juce::Component& editor, juce::Point<int> point, juce::Point<int>& result)
    {
        auto* peer = editor.getPeer();

        if (peer == nullptr)
            return juce::Result::fail ("the editor window has no native window");

        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto inPeer = (peer->getComponent().getLocalPoint (&editor, point).toDouble() * peer->getPlatformScaleFactor()).roundToInt();
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XSync (display, False);

        if (! XTranslateCoordinates (display, window, DefaultRootWindow (display), inPeer.x, inPeer.y, &rootX, &rootY, &child))
            return juce::Result::fail ("cannot find the editor window on the screen");

        result = { rootX, rootY };
        return juce::Result::ok();
    }

    // A left-button drag through the X server's test extension, in steps, with the
    // message loop turning between them so the plug-in sees every move.
    // Presses "ctrl+shift+k" style combinations through the X server's test
    // extension: the modifiers down, the key down and up, the modifiers up.
    juce::Result typeKeys (const juce::String& combination)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            return juce::Result::fail ("the X server has no test extension for --key");

        const auto parts = juce::StringArray::fromTokens (combination, "+", "");
        juce::Array<KeyCode> codes;

        for (const auto& part : parts)
        {
            const auto name = part.trim();
            const auto symbol = name.equalsIgnoreCase ("ctrl")  ? (KeySym) XK_Control_L
                              : name.equalsIgnoreCase ("shift") ? (KeySym) XK_Shift_L
                              : name.equalsIgnoreCase ("alt")   ? (KeySym) XK_Alt_L
                                                                : XStringToKeysym (name.toRawUTF8());
            const auto code = symbol != NoSymbol ? XKeysymToKeycode (display, symbol) : (KeyCode) 0;

            if (code == 0)
                return juce::Result::fail ("no key \"" + name + "\" in " + combination);

            codes.add (code);
        }

        for (auto code : codes)
            XTestFakeKeyEvent (display, code, True, CurrentTime);

        for (int i = codes.size(); --i >= 0;)
            XTestFakeKeyEvent (display, codes[i], False, CurrentTime);

        XFlush (display);
        return juce::Result::ok();
    }

    struct HostTimer : private juce::Timer
    {
        HostTimer()            { startTimer (20); }
        ~HostTimer() override  { stopTimer(); }
        void timerCallback() override  { ++ticks; }
        int ticks = 0;
        static constexpr int enoughTicks = 10;
    };

    juce::Result dragMouse (juce::Component& editor, juce::Line<int> line)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            return juce::Result::fail ("the X server has no test extension for --drag");

        juce::Point<int> from, to;
        auto result = toScreen (editor, line.getStart(), from);

        if (result.wasOk())
            result = toScreen (editor, line.getEnd(), to);

        if (result.failed())
            return result;

        auto moveTo = [] (juce::Point<int> p)
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XFlush (display);
            runMessageLoop (30);
        };

        moveTo (from);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        runMessageLoop (50);

        constexpr int steps = 10;

        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        runMessageLoop (50);
        return juce::Result::ok();
    }

    // What a host hears of the plug-in's parameter gestures.
    class GestureReport final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            printLine ("gesture: value " + juce::String (index) + " " + juce::String (value, 4));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            printLine ("gesture: begin " + juce::String (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            printLine ("gesture: end " + juce::String (index));
        }
    };

    // The editor's pixels as the screen shows them. The plug-in draws into a window
    // of its own (embedded by the hosting wrapper, painted by the plug-in's own
    // library), which a snapshot of the host's components would not contain.
    juce::Result captureScreen (juce::Component& editor, juce::Image& result)
    {
        auto* peer = editor.getPeer();

        if (peer == nullptr)
            return juce::Result::fail ("the editor window has no native window");

        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto root = DefaultRootWindow (display);
        const auto scale = peer->getPlatformScaleFactor();
        const auto inPeer = (peer->getComponent().getLocalArea (&editor, editor.getLocalBounds()).toDouble() * scale)
                                .getSmallestIntegerContainer();

        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XSync (display, False);

        if (! XTranslateCoordinates (display, window, root, inPeer.getX(), inPeer.getY(), &rootX, &rootY, &child))
            return juce::Result::fail ("cannot find the editor window on the screen");

        const juce::Rectangle<int> area (rootX, rootY, inPeer.getWidth(), inPeer.getHeight());
        const juce::Rectangle<int> screen (DisplayWidth (display, DefaultScreen (display)),
                                           DisplayHeight (display, DefaultScreen (display)));

        if (area.isEmpty() || ! screen.contains (area))
            return juce::Result::fail ("the editor (" + juce::String (area.getWidth()) + " x " + juce::String (area.getHeight())
                                        + " at " + juce::String (area.getX()) + ", " + juce::String (area.getY())
                                        + ") does not fit on the screen (" + juce::String (screen.getWidth()) + " x "
                                        + juce::String (screen.getHeight()) + ")");

        auto* image = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return juce::Result::fail ("cannot read the editor window's pixels");

        result = toJuceImage (*image);
        XDestroyImage (image);
        return juce::Result::ok();
    }

    juce::Result writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        return juce::Result::ok();
    }
    // The window queries below go through an XCB connection of their own, which
    // hands an error back with its reply: a window another client destroys while
    // it is asked about (a closing menu or dialog) is no X error that Xlib's
    // default handler would end the host for. Kept for the process's life.
    xcb_connection_t* queryConnection()
    {
        static xcb_connection_t* const connection = xcb_connect (nullptr, nullptr);
        return xcb_connection_has_error (connection) ? nullptr : connection;
    }

    // The part of a resource ID that is the same for every resource of one client:
    // the server hands each connection its own range of IDs.
    XID getClientIdMask()
    {
        auto* connection = queryConnection();
        return connection != nullptr ? xcb_get_setup (connection)->resource_id_mask : 0;
    }

    // The window's children, bottom first; none when the window has gone.
    std::vector<xcb_window_t> childrenOf (xcb_connection_t* connection, xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, window), &error);
        std::vector<xcb_window_t> children;

        if (reply != nullptr)
        {
            const auto* first = xcb_query_tree_children (reply);
            children.assign (first, first + xcb_query_tree_children_length (reply));
        }

        std::free (reply);
        std::free (error);
        return children;
    }

    bool isViewable (xcb_connection_t* connection, xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), &error);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free (reply);
        std::free (error);
        return viewable;
    }

    // The size of the first viewable window another client made inside `window`
    // (the plug-in's own editor window), as the server has it; none when none shows.
    std::optional<juce::Point<int>> foreignWindowSize (::Window window, XID ownerMask, XID owner)
    {
        auto* connection = queryConnection();

        if (connection == nullptr)
            return {};

        for (const auto child : childrenOf (connection, (xcb_window_t) window))
        {
            if ((child & ~ownerMask) != owner && isViewable (connection, child))
            {
                xcb_generic_error_t* error = nullptr;
                auto* reply = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, child), &error);
                std::optional<juce::Point<int>> size;

                if (reply != nullptr)
                    size = juce::Point<int> (reply->width, reply->height);

                std::free (reply);
                std::free (error);

                if (size)
                    return size;
            }

            if (auto size = foreignWindowSize (child, ownerMask, owner))
                return size;
        }

        return {};
    }

    // The first viewable window another client made inside `window` (the plug-in's
    // own editor window); 0 when none shows.
    xcb_window_t foreignWindow (::Window window, XID ownerMask, XID owner)
    {
        auto* connection = queryConnection();

        if (connection == nullptr)
            return 0;

        for (const auto child : childrenOf (connection, (xcb_window_t) window))
        {
            if ((child & ~ownerMask) != owner && isViewable (connection, child))
                return child;

            if (const auto inside = foreignWindow (child, ownerMask, owner))
                return inside;
        }

        return 0;
    }

    // True once the plug-in has painted its window: a few of its pixels are not the
    // black of the host's window behind it (the editor's background and page are
    // not black). Through the XCB connection: the window may go while it is read.
    bool foreignWindowPainted (::Window hostWindow, XID ownerMask)
    {
        auto* connection = queryConnection();
        const auto window = foreignWindow (hostWindow, ownerMask, hostWindow & ~ownerMask);

        if (connection == nullptr || window == 0)
            return false;

        xcb_generic_error_t* error = nullptr;
        auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), &error);
        std::free (error);

        if (geometry == nullptr)
            return false;

        const int width = geometry->width, height = geometry->height;
        std::free (geometry);
        bool painted = false;

        for (const auto& point : { juce::Point<int> (width / 2, height / 2), { width / 4, height / 4 }, { 3 * width / 4, height / 4 },
                                   { width / 4, 3 * height / 4 }, { 3 * width / 4, 3 * height / 4 } })
        {
            error = nullptr;
            auto* image = xcb_get_image_reply (connection, xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                                          (int16_t) point.x, (int16_t) point.y, 1, 1, ~0u),
                                               &error);
            std::free (error);

            if (image != nullptr)
            {
                const auto* data = xcb_get_image_data (image);

                for (int i = 0; i < xcb_get_image_data_length (image) && i < 3; ++i)
                    painted = painted || data[i] != 0;

                std::free (image);
            }
        }

        return painted;
    }

    // The window just below the root that holds `window` (the window manager's frame
    // around a top-level window); `window` itself without one.
    ::Window frameAround (::Window window)
    {
        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return window;

            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }

    // A hand on the host window's frame as the X server shows a drag of it: a
    // window manager's grab of the pointer (here a connection of this object's own,
    // so that the window manager itself starts no resize of its own) with the left
    // button held (through the server's test extension) on the frame's lower-right
    // corner. Let go when the object goes.
    class FrameHold
    {
    public:
        explicit FrameHold (::Window hostWindow)
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            hand = openDisplay();

            if (hand == nullptr || ! XTestQueryExtension (hand, &eventBase, &errorBase, &major, &minor))
                return;

            const auto frame = frameAround (hostWindow);
            ::Window root = 0;
            unsigned int depth = 0;

            if (XGetGeometry (display, frame, &root, &x, &y, &width, &height, &border, &depth) == 0
                 || XGrabPointer (hand, DefaultRootWindow (hand), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
                return;

            XTestFakeMotionEvent (hand, -1, x + (int) (width + 2 * border) - 2, y + (int) (height + 2 * border) - 2, CurrentTime);
            XTestFakeButtonEvent (hand, 1, True, CurrentTime);
            XSync (hand, False);
            held = true;
        }

        /** The hand moves with the corner it drags, the window's content about to
            change by (dw, dh): it stays over the frame before and after the window
            manager applies the change, however late the plug-in asks where it is. */
        void followResize (int dw, int dh)
        {
            if (! held)
                return;

            XTestFakeMotionEvent (hand, -1, x + (int) (width + 2 * border) - 2 + juce::jmin (0, dw),
                                  y + (int) (height + 2 * border) - 2 + juce::jmin (0, dh), CurrentTime);
            XSync (hand, False);
        }

        ~FrameHold()
        {
            if (hand == nullptr)
                return;

            if (held)
            {
                XTestFakeButtonEvent (hand, 1, False, CurrentTime);
                XUngrabPointer (hand, CurrentTime);
                XSync (hand, False);
            }

            XCloseDisplay (hand);
        }

        bool isHeld() const noexcept  { return held; }

    private:
        ::Display* hand = nullptr;
        bool held = false;
        int x = 0, y = 0;                                  // the frame as the hold began
        unsigned int width = 0, height = 0, border = 0;
    };

    // The window's size as the server has it; none when it has gone.
    std::optional<juce::Point<int>> serverWindowSize (::Window window)
    {
        auto* connection = queryConnection();

        if (connection == nullptr)
            return {};

        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, (xcb_window_t) window), &error);
        std::optional<juce::Point<int>> size;

        if (reply != nullptr)
            size = juce::Point<int> (reply->width, reply->height);

        std::free (reply);
        std::free (error);
        return size;
    }

    // True once a window that another client made (the plug-in, through a
    // connection of its own) is viewable somewhere inside `window`, which this
    // process's framework made: the plug-in has connected and its editor shows.
    bool showsForeignWindow (::Window window, XID ownerMask, XID owner)
    {
        auto* connection = queryConnection();

        if (connection == nullptr)
            return false;

        for (const auto child : childrenOf (connection, (xcb_window_t) window))
            if (((child & ~ownerMask) != owner && isViewable (connection, child))
                 || showsForeignWindow (child, ownerMask, owner))
                return true;

        return false;
    }

    // How many top-level windows another client (the plug-in, through a connection
    // of its own) shows: its dialogs, menus and progress windows. The editor itself
    // lives inside the host's window and is not one of them.
    int countForeignTopLevelWindows (::Window hostWindow)
    {
        auto* connection = queryConnection();
        const auto mask = getClientIdMask();

        if (connection == nullptr || mask == 0)
            return -1;

        // What this process asked of the server has been done before it is looked at.
        XSync (display, False);
        int found = 0;

        for (const auto child : childrenOf (connection, xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root))
            if ((child & ~mask) != (hostWindow & ~mask) && isViewable (connection, child))
                ++found;

        return found;
    }

    // The window the server gives the keys typed now: the focus window, or the
    // deepest window under the pointer when that lies inside the focus window (or
    // the focus follows the pointer). Zero when there is none.
    xcb_window_t keyWindow (xcb_connection_t* connection)
    {
        xcb_generic_error_t* error = nullptr;
        auto* focusReply = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), &error);
        std::free (error);

        if (focusReply == nullptr)
            return 0;

        const auto focus = focusReply->focus;
        std::free (focusReply);

        if (focus == XCB_NONE)
            return 0;

        auto window = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        bool insideFocus = focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == window;

        for (;;)
        {
            error = nullptr;
            auto* pointer = xcb_query_pointer_reply (connection, xcb_query_pointer (connection, window), &error);
            const auto child = pointer != nullptr ? pointer->child : (xcb_window_t) XCB_NONE;
            std::free (pointer);
            std::free (error);

            if (child == XCB_NONE)
                break;

            window = child;
            insideFocus = insideFocus || child == focus;
        }

        return insideFocus ? window : focus;
    }

    bool hasInput (const EditorWindowSettings& settings)
    {
        return std::any_of (settings.input.begin(), settings.input.end(),
                            [] (const auto& step) { return ! step.mouse.empty() || ! step.keys.isEmpty(); });
    }

    // True when keys typed now reach a window of another client than the host's
    // framework: the plug-in's, which has taken the focus its click asked for.
    bool keysReachPlugin (::Window hostWindow)
    {
        auto* connection = queryConnection();
        const auto mask = getClientIdMask();

        if (connection == nullptr || mask == 0)
            return false;

        const auto window = keyWindow (connection);
        return window > XCB_INPUT_FOCUS_POINTER_ROOT && (window & ~mask) != (hostWindow & ~mask);
    }

    // Ends the instance while its editor shows, and says how long that took. The
    // instance goes first; the editor's window, with the host's, after it.
    void endInstanceUnderEditor (KeptVst2Editor* kept, const std::function<void()>& endInstance)
    {
        if (kept != nullptr)
            kept->forget();

        const auto start = juce::Time::getMillisecondCounter();
        endInstance();
        printLine ("instance: ended with the editor open ms=" + juce::String ((int) (juce::Time::getMillisecondCounter() - start)));
    }

    // True when no client holds the pointer: a click that a window manager took
    // first has reached the window under the pointer. Asked by a grab of our own,
    // given back at once (the server has no other way to tell).
    bool pointerIsFree()
    {
        const auto grabbed = XGrabPointer (display, DefaultRootWindow (display), False, 0,
                                           GrabModeAsync, GrabModeAsync, None, None, CurrentTime);

        if (grabbed == GrabSuccess)
            XUngrabPointer (display, CurrentTime);

        XSync (display, False);
        return grabbed == GrabSuccess;
    }

    // Runs the message loop until the condition holds; false when it still does not
    // after a minute (a loaded machine makes what takes milliseconds take seconds).
    bool runMessageLoopUntil (const std::function<bool()>& condition)
    {
        const auto limit = juce::Time::getMillisecondCounter() + 60000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > limit)
                return false;

            runMessageLoop (50);
        }

        return true;
    }
}

_XDisplay* openDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return nullptr;

    const auto limit = juce::Time::getMillisecondCounter() + 30000;

    for (;;)
    {
        if (auto* opened = XOpenDisplay (nullptr))
            return opened;

        if (juce::Time::getMillisecondCounter() > limit)
            return nullptr;

        juce::Thread::sleep (100);
    }
}

juce::Result prepareDisplay()
{
    if (display != nullptr)
        return juce::Result::ok();

    display = openDisplay();

    if (display == nullptr)
        return juce::Result::fail ("--editor needs an X display (run under xvfb-run -a without one)");

    for (auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                        "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                        "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, atom, False);

    // No X error handler of the host's own: a bare host leaves Xlib's default,
    // which ends the process on any error, and so must the tests' host.
    XSync (display, False);
    return juce::Result::ok();
}

juce::Result showEditor (juce::AudioPluginInstance& instance, const EditorWindowSettings& settings)
{
    jassert (display != nullptr);
    std::unique_ptr<juce::Component> editor;
    KeptVst2Editor* kept = nullptr;

    // A VST2 ended under its editor: the framework's window would close the editor
    // as it goes, after the instance.
    if (settings.endInstance != nullptr && KeptVst2Editor::canHost (instance))
        editor.reset (kept = new KeptVst2Editor (instance));
    else
        editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail ("the plug-in made no editor");

    auto result = juce::Result::ok();
    ::Window hostWindow = 0;
    int windowsBeside = 0;   // top-level windows of other clients before the plug-in opened any

    {
        HostWindow window (*editor, settings.windowFirst,
                           settings.hostResizeByHand || (settings.lateSize && settings.lateSize->fromWindowManager));
        GestureReport gestures;

        if (kept != nullptr && ! kept->open())
            result = juce::Result::fail ("the plug-in's editor gave no size");

        // A window system's size for a window not sized yet, passed on by the host
        // (through a VST3 view's checkSizeConstraint and onSize, or to a VST2's window).
        if (settings.openingSize)
            editor->setSize (settings.openingSize->x, settings.openingSize->y);

        if (auto* peer = window.getPeer())
            hostWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        if (settings.reportGestures)
            instance.addListener (&gestures);

        if (hasInput (settings) || settings.screenshot != juce::File() || settings.hostResize
             || settings.waitSize || settings.lateSize || settings.endInstance != nullptr)
        {
            // Clicks, keys and the picture are for the plug-in's own window, and an
            // instance ended under its editor is ended with it shown.
            const auto mask = getClientIdMask();

            if (hostWindow == 0 || mask == 0 || ! runMessageLoopUntil ([&] { return showsForeignWindow (hostWindow, mask, hostWindow & ~mask); }))
                result = juce::Result::fail ("the plug-in's window did not show in the host's within a minute");
            else if (! runMessageLoopUntil ([&] { return foreignWindowPainted (hostWindow, mask); }))
                result = juce::Result::fail ("the plug-in did not paint its window within a minute");
            else
                windowsBeside = countForeignTopLevelWindows (hostWindow);
        }

        if (result.wasOk() && settings.lateSize)
        {
            // Once the plug-in has painted its window (above) and then the delay has
            // passed (the point of it: a size that comes that late), a size nobody chose.
            runMessageLoop (settings.lateSize->delayMs);
            const auto size = settings.lateSize->size;

            if (result.wasOk() && settings.lateSize->fromWindowManager)
            {
                // The window manager applies it to the host's window, and the host hands
                // its window's new size on to the editor.
                XResizeWindow (display, hostWindow, (unsigned int) size.x, (unsigned int) size.y);
                XSync (display, False);
                printLine ("editor: late size from the window manager " + juce::String (size.x) + " x " + juce::String (size.y));
            }
            else if (result.wasOk())
            {
                editor->setSize (size.x, size.y);
                printLine ("editor: late size from the host " + juce::String (size.x) + " x " + juce::String (size.y));
            }
        }

        if (result.wasOk() && settings.waitSize)
        {
            // The editor's size reaches the host's window and the plug-in's own, however
            // late the window manager and the plug-in answer, and stays for a second: a
            // window manager's late answer may take it away once more, and the plug-in
            // then brings it back.
            const auto wanted = *settings.waitSize;
            const auto mask = getClientIdMask();
            juce::String seen;
            juce::uint32 heldSince = 0;

            const auto sizesAgree = [&]
            {
                XSync (display, False);
                const auto own = foreignWindowSize (hostWindow, mask, hostWindow & ~mask);
                const auto host = serverWindowSize (hostWindow);
                seen = "editor " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight())
                     + ", host window " + (host ? juce::String (host->x) + " x " + juce::String (host->y) : juce::String ("gone"))
                     + ", plug-in window " + (own ? juce::String (own->x) + " x " + juce::String (own->y) : juce::String ("none"));
                return juce::Point<int> (editor->getWidth(), editor->getHeight()) == wanted
                        && host == wanted && own == wanted;
            };

            const auto reached = [&]
            {
                if (! sizesAgree())
                    heldSince = 0;
                else if (heldSince == 0)
                    heldSince = juce::jmax (1u, juce::Time::getMillisecondCounter());

                return heldSince != 0 && juce::Time::getMillisecondCounter() - heldSince >= 1000;
            };

            if (runMessageLoopUntil (reached))
                printLine ("editor: size reached");
            else
                result = juce::Result::fail ("the windows did not reach " + juce::String (wanted.x) + " x " + juce::String (wanted.y)
                                              + " within a minute (" + seen + ")");
        }

        const auto act = [&]
        {
            for (const auto& step : settings.input)
            {
                // What an action opens is waited for by the step's thenWindows. A window
                // manager that takes a click first (openbox's click to focus) holds it
                // while keys typed meanwhile go straight on: the keys wait until it has
                // passed the click on, which then comes before them.
                for (const auto& line : step.mouse)
                {
                    if (result.wasOk())
                        result = dragMouse (*editor, line);

                    if (result.wasOk() && ! runMessageLoopUntil (pointerIsFree))
                        result = juce::Result::fail ("another client still held the pointer a minute after a click");
                }

                // The plug-in handles the clicks before the keys, but the server sends the
                // keys wherever the focus is when they are typed.
                if (result.wasOk() && ! step.keys.isEmpty() && ! runMessageLoopUntil ([&] { return keysReachPlugin (hostWindow); }))
                    result = juce::Result::fail ("the keys would not reach the plug-in's window within a minute");

                // The server keeps the keys in order; a window one of them opens is
                // waited for by the step's thenWindows before the keys meant for it.
                for (const auto& combination : step.keys)
                    if (result.wasOk())
                        result = typeKeys (combination);

                if (result.wasOk() && step.thenWindows > 0
                     && ! runMessageLoopUntil ([&] { return countForeignTopLevelWindows (hostWindow) >= step.thenWindows; }))
                    result = juce::Result::fail ("the plug-in did not show " + juce::String (step.thenWindows)
                                                  + " windows of its own within a minute after the input before them");
            }
        };

        act();

        if (result.wasOk() && settings.hostResize)
        {
            // The host window's frame dragged: the window gives its content the new
            // size, and the hosting passes it on to the plug-in as hosts do. A window
            // still opening goes back to its own size: as a person would, the frame
            // is dragged again a moment later, a few times at most.
            // By hand: the frame held while the host gives its window's new size to the
            // editor, and while it gives it again.
            std::unique_ptr<FrameHold> hand;

            if (settings.hostResizeByHand)
            {
                hand = std::make_unique<FrameHold> (hostWindow);

                if (! hand->isHeld())
                    result = juce::Result::fail ("the host window's frame could not be held (no test extension or grab)");
            }

            for (int attempt = 0; attempt < 3 && result.wasOk(); ++attempt)
            {
                if (hand != nullptr)
                    hand->followResize (settings.hostResize->x - editor->getWidth(), settings.hostResize->y - editor->getHeight());

                editor->setSize (settings.hostResize->x, settings.hostResize->y);
                const auto given = editor->getBounds().getBottomRight();
                const auto kept = [&] { return editor->getBounds().getBottomRight() == given; };
                const auto patience = juce::Time::getMillisecondCounter() + 5000;

                while (kept() && juce::Time::getMillisecondCounter() < patience)
                    runMessageLoop (50);

                if (kept())
                    break;

                runMessageLoop (1500);
            }
        }

        if (result.wasOk() && settings.waitWindows > 0)
        {
            // On a loaded machine a click may come before the plug-in has drawn what
            // it is meant to meet, or a key before the plug-in has the keys: when
            // nothing has opened after a while, a person clicks and types again.
            const auto shown = [&] { return countForeignTopLevelWindows (hostWindow) >= settings.waitWindows; };
            int again = 0;

            for (; again < 5 && result.wasOk(); ++again)
            {
                const auto patience = juce::Time::getMillisecondCounter() + 5000;

                while (! shown() && juce::Time::getMillisecondCounter() < patience)
                    runMessageLoop (50);

                if (shown())
                    break;

                act();
            }

            if (again > 0)
                printLine ("editor: actions given again " + juce::String (again));

            if (result.wasOk() && ! runMessageLoopUntil (shown))
                result = juce::Result::fail ("the plug-in did not show " + juce::String (settings.waitWindows)
                                              + " windows of its own within a minute");
        }

        if (result.wasOk() && settings.waitFile != juce::File()
             && ! runMessageLoopUntil ([&] { return settings.waitFile.exists(); }))
            result = juce::Result::fail (settings.waitFile.getFullPathName() + " did not appear within a minute");

        if (result.wasOk() && settings.whileOpen)
            result = settings.whileOpen();

        {
            // A dialog of the plug-in must leave the host's own loop running.
            HostTimer timer;
            runMessageLoop (settings.afterMs);

            if (hasInput (settings))
            {
                // Judged by the ticks going on, not by their rate: a loaded machine
                // may give the loop only a few of them in --after.
                if (timer.ticks < HostTimer::enoughTicks)
                    runMessageLoopUntil ([&] { return timer.ticks >= HostTimer::enoughTicks; });

                printLine ("host timer: ticks=" + juce::String (timer.ticks));

                printLine ("editor: windows=" + juce::String (countForeignTopLevelWindows (hostWindow)));
            }
        }

        if (settings.reportGestures)
            instance.removeListener (&gestures);

        printLine ("editor: width=" + juce::String (editor->getWidth()) + " height=" + juce::String (editor->getHeight()));

        if (const auto mask = getClientIdMask(); hostWindow != 0 && mask != 0)
        {
            XSync (display, False);

            if (const auto size = foreignWindowSize (hostWindow, mask, hostWindow & ~mask))
                printLine ("editor: plug-in window width=" + juce::String (size->x) + " height=" + juce::String (size->y));
        }

        if (result.wasOk() && settings.screenshot != juce::File())
        {
            juce::Image image;
            result = captureScreen (*editor, image);

            if (result.wasOk())
                result = writePng (image, settings.screenshot);

            if (result.wasOk())
                printLine ("screenshot: width=" + juce::String (image.getWidth()) + " height=" + juce::String (image.getHeight())
                            + " file=" + quoted (settings.screenshot.getFullPathName()));
        }

        if (settings.endInstance != nullptr)
        {
            if (kept != nullptr && settings.quietBeforeEndMs > 0)
            {
                kept->pauseIdle();
                runMessageLoop (settings.quietBeforeEndMs);
            }

            endInstanceUnderEditor (kept, settings.endInstance);
        }
    }

    editor.reset();

    if (hasInput (settings))
    {
        // Whatever the editor opened goes with it, however late a loaded machine's
        // server hears of it; what is still there after a minute is counted. A window
        // manager's own windows (the host window's frame among them) were there before.
        runMessageLoopUntil ([&] { return countForeignTopLevelWindows (hostWindow) <= windowsBeside; });
        printLine ("editor: closed windows=" + juce::String (countForeignTopLevelWindows (hostWindow)));
    }

    return result;
}

namespace
{
    // Acts on the requests a test has put into the folder (EditorSessionSettings).
    juce::Result handleRequests (const juce::File& folder, juce::DocumentWindow& window, juce::AudioPluginInstance& instance)
    {
        if (const auto request = folder.getChildFile ("hide"); request.existsAsFile())
        {
            window.setVisible (false);
            request.deleteFile();
            printLine ("editor: hidden");
        }

        if (const auto request = folder.getChildFile ("show"); request.existsAsFile())
        {
            window.setVisible (true);

            // A window manager may place a window shown again elsewhere: the test
            // aims at where the editor is now, once its own window shows again.
            juce::String place;

            if (auto* editor = window.getContentComponent(); editor != nullptr && window.getPeer() != nullptr)
            {
                const auto hostWindow = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
                const auto mask = getClientIdMask();
                juce::Point<int> origin;

                if (mask != 0 && runMessageLoopUntil ([&] { return showsForeignWindow (hostWindow, mask, hostWindow & ~mask); })
                     && toScreen (*editor, {}, origin).wasOk())
                    place = " x=" + juce::String (origin.x) + " y=" + juce::String (origin.y);
            }

            request.deleteFile();
            printLine ("editor: shown" + place);
        }

        if (const auto request = folder.getChildFile ("state"); request.existsAsFile())
        {
            juce::MemoryBlock data;
            instance.getStateInformation (data);

            if (! folder.getChildFile ("state.bin").replaceWithData (data.getData(), data.getSize()))
                return juce::Result::fail ("cannot write " + folder.getChildFile ("state.bin").getFullPathName());

            request.deleteFile();
            printLine ("state: saved " + juce::String ((juce::int64) data.getSize()) + " bytes");
        }

        return juce::Result::ok();
    }

    /*  The host's own grab of Escape, as Carla makes it: on the host's window, on a
        connection of the host's own, reported as usual to that connection's windows
        (it has none inside), so the plug-in's window sees neither the press nor the
        release. The key let go hides the window.
    */
    class EscapeHidesWindow
    {
    public:
        explicit EscapeHidesWindow (juce::DocumentWindow& w) : window (w), connection (openDisplay())
        {
            if (connection != nullptr)
                escape = XKeysymToKeycode (connection, XK_Escape);
        }

        ~EscapeHidesWindow()
        {
            if (connection != nullptr)
                XCloseDisplay (connection);
        }

        /** Grabs the key on the host's window once it has one. */
        void grab()
        {
            auto* peer = window.getPeer();

            if (connection == nullptr || peer == nullptr || grabbed != 0)
                return;

            grabbed = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            XSelectInput (connection, grabbed, KeyPressMask | KeyReleaseMask);
            XGrabKey (connection, (int) escape, AnyModifier, grabbed, True, GrabModeAsync, GrabModeAsync);
            XSync (connection, False);
        }

        /** Hides the window when an Escape release has reached it. */
        void handleEvents()
        {
            if (connection == nullptr)
                return;

            bool released = false;

            while (XPending (connection) > 0)
            {
                XEvent event {};
                XNextEvent (connection, &event);

                if (event.type == KeyRelease && event.xkey.keycode == escape)
                    released = true;
            }

            if (released && window.isVisible())
            {
                window.setVisible (false);
                printLine ("editor: hidden by escape");
            }
        }

    private:
        juce::DocumentWindow& window;
        ::Display* connection = nullptr;
        ::Window grabbed = 0;
        unsigned int escape = 0;
    };
}

juce::Result showEditorUntil (juce::AudioPluginInstance& instance, const juce::File& stopFile,
                              const EditorSessionSettings& session)
{
    jassert (display != nullptr);
    std::unique_ptr<juce::Component> editor;
    KeptVst2Editor* kept = nullptr;

    if ((session.keepHiddenEditor || session.endInstance != nullptr) && KeptVst2Editor::canHost (instance))
        editor.reset (kept = new KeptVst2Editor (instance));
    else
        editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail ("the plug-in made no editor");

    {
        HostWindow window (*editor);
        const auto mask = getClientIdMask();

        // The window is there: the plug-in's editor goes into it, and is closed
        // before the window goes, as a host does.
        const struct KeptClose
        {
            KeptVst2Editor* editor;
            ~KeptClose()  { if (editor != nullptr) editor->close(); }
        } keptClose { kept };

        if (kept != nullptr && ! kept->open())
            return juce::Result::fail ("the plug-in's editor gave no size");

        if (mask == 0)
            return juce::Result::fail ("cannot read the X server's resource ID mask");

        // The message loop turns while waiting, so the window is mapped and the
        // plug-in's own window is embedded, shown and painted as in a host: a test
        // that watches the screen sees the editor from "editor: open" on, however
        // late a loaded machine draws it.
        for (;;)
        {
            runMessageLoop (50);

            if (auto* peer = window.getPeer())
            {
                const auto hostWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
                XSync (display, False);

                if (showsForeignWindow (hostWindow, mask, hostWindow & ~mask) && foreignWindowPainted (hostWindow, mask))
                    break;
            }
        }

        juce::Point<int> origin;
        const auto placed = toScreen (*editor, {}, origin);

        std::unique_ptr<EscapeHidesWindow> escapeHides;

        if (session.escapeHides)
        {
            escapeHides = std::make_unique<EscapeHidesWindow> (window);
            escapeHides->grab();
        }

        std::unique_ptr<LiveAudio> audio;

        if (session.listen)
            audio = std::make_unique<LiveAudio> (instance, session.sampleRate, session.blockSize);

        printLine ("editor: open" + (placed.wasOk() ? " x=" + juce::String (origin.x) + " y=" + juce::String (origin.y)
                                                    : juce::String())
                   + " width=" + juce::String (editor->getWidth()) + " height=" + juce::String (editor->getHeight()));
        int onsetsReported = 0, endsReported = 0;

        while (stopFile == juce::File() || ! stopFile.exists())
        {
            runMessageLoop (50);

            if (audio != nullptr && audio->getNumOnsets() > onsetsReported)
            {
                onsetsReported = audio->getNumOnsets();
                printLine ("sound: on count=" + juce::String (onsetsReported) + " peak=" + formatReal (audio->getLastOnsetPeak()));
            }

            if (audio != nullptr && audio->getNumEnds() > endsReported)
            {
                endsReported = audio->getNumEnds();
                printLine ("sound: off count=" + juce::String (endsReported));
            }

            if (escapeHides != nullptr)
                escapeHides->handleEvents();

            if (session.requests != juce::File())
                if (auto handled = handleRequests (session.requests, window, instance); handled.failed())
                    return handled;
        }

        if (session.endInstance != nullptr)
            endInstanceUnderEditor (kept, session.endInstance);
    }

    editor.reset();
    printLine ("editor: closed");
    return juce::Result::ok();
}

} // namespace testhost
