// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/FocusWhenShown.h"

namespace
{
    int numLive = 0;

    /** Where the X server's keyboard focus is, seen from a window of ours. */
    enum class XFocus
    {
        inside,      // on the window or a window inside it
        around,      // on a window holding it (a host's window the editor is embedded in), or nowhere
        elsewhere    // on any other window
    };

    /*  The search goes down from the window, which lives as long as its peer, and up
        from it along its own parents; never up from the focused window, which may be
        the frame of a dialog the window manager has just destroyed.
    */
    XFocus whereIsXFocus (juce::ComponentPeer& peer)
    {
        const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr || window == 0)
            return XFocus::elsewhere;

        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        ::Window focus = 0;
        int revert = 0;
        auto* x11 = juce::X11Symbols::getInstance();
        x11->xGetInputFocus (display, &focus, &revert);

        if (focus == None || focus == PointerRoot)
            return XFocus::around;

        // Adds the window's children to into (when given); returns its parent, 0 at the root.
        const auto query = [display, x11] (::Window w, juce::Array<::Window>* into)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            const bool ok = x11->xQueryTree (display, w, &root, &parent, &children, &count) != 0;

            if (ok && into != nullptr && children != nullptr)
                into->addArray (children, (int) count);

            if (children != nullptr)
                x11->xFree (children);

            return ok && parent != root ? parent : (::Window) 0;
        };

        // The peer's own window and the few it holds (a key proxy, an embedded
        // plug-in's window), a few levels deep.
        juce::Array<::Window> level { window };

        for (int depth = 0; depth < 4 && ! level.isEmpty(); ++depth)
        {
            juce::Array<::Window> next;

            for (auto w : level)
            {
                if (w == focus)
                    return XFocus::inside;

                query (w, &next);
            }

            level = std::move (next);
        }

        for (auto w = query (window, nullptr); w != 0; w = query (w, nullptr))
            if (w == focus)
                return XFocus::around;

        return XFocus::elsewhere;
    }

    /*  Ends as soon as its work is done or its component goes, and at the latest when
        the framework shuts down (a plug-in unloaded meanwhile): a watch left behind
        would be a timer calling into code that has gone.
    */
    class Watcher : private juce::Timer,
                    private juce::ComponentListener,
                    private juce::DeletedAtShutdown
    {
    public:
        static void watch (juce::Component& c, bool isNewWindow, juce::Component* firstInside = nullptr)
        {
            // The first look at once: the watch may end before it starts.
            auto* watcher = new Watcher (c, isNewWindow, firstInside);

            if (! watcher->tick())
                watcher->startTimer (10);
        }

        ~Watcher() override
        {
            if (auto* c = target.getComponent())
                c->removeComponentListener (this);

            --numLive;
        }

    private:
        Watcher (juce::Component& c, bool isNewWindow, juce::Component* firstInside)
            : target (&c), first (firstInside), newWindow (isNewWindow)
        {
            ++numLive;
            c.addComponentListener (this);
        }

        /** Whether the component to be focused has the framework's focus. */
        bool componentHasFocus (const juce::Component* focused) const
        {
            if (focused == nullptr)
                return false;

            if (first != nullptr)
                return focused == first.getComponent();

            return focused == target.getComponent() || target->isParentOf (focused);
        }

        /** Gives the focus if it is needed; returns true once the watch is over. */
        bool tick()
        {
            // A few hundred ticks at most: a window that never shows is left alone.
            if (target == nullptr || ++ticks > 300
                || (newWindow && ! target->isCurrentlyModal (false))
                || (! newWindow && target->isCurrentlyBlockedByAnotherModalComponent()))
                return finish();

            // The framework's record of the focus (kept from the window system's focus
            // events) and the X server's own: on a loaded machine the framework may
            // still hold a focus that the server has already given elsewhere.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* peer = target->getPeer();
            const auto where = peer != nullptr ? whereIsXFocus (*peer) : XFocus::elsewhere;

            if (componentHasFocus (focused) && where == XFocus::inside)
            {
                hadFocus = true;

                // A new window is done once it has it. A window behind a closed dialog
                // keeps watching until the window manager's turn is surely over, which
                // a loaded machine may delay: for some ticks and some time both.
                return (newWindow || (++steadyTicks > 10 && juce::Time::getMillisecondCounter() - started >= settleMs))
                    && finish();
            }

            steadyTicks = 0;

            // Once given back, the focus is taken again only from where a window
            // manager puts it after a closed window: the window around the editor, or
            // nowhere. A click on another window or another control is the
            // musician's own choice.
            if (! newWindow && hadFocus && (where == XFocus::elsewhere || (focused != nullptr && ! componentHasFocus (focused))))
                return finish();

            if (target->isShowing())
            {
                if (peer != nullptr && where != XFocus::inside)
                    peer->grabFocus();

                if (first != nullptr && first->isShowing())
                    first->grabKeyboardFocus();
                else
                    target->grabKeyboardFocus();
            }

            return false;
        }

        bool finish()
        {
            delete this;
            return true;
        }

        void timerCallback() override                          { tick(); }
        void componentBeingDeleted (juce::Component&) override  { finish(); }

        juce::Component::SafePointer<juce::Component> target, first;
        const bool newWindow;
        const juce::uint32 started = juce::Time::getMillisecondCounter();
        static constexpr juce::uint32 settleMs = 1500;
        int ticks = 0, steadyTicks = 0;
        bool hadFocus = false;
    };
}

void focuswhenshown::start (juce::Component& window, juce::Component* first)
{
    Watcher::watch (window, true, first);
}

void focuswhenshown::restore (juce::Component& component)
{
    Watcher::watch (component, false);
}

int focuswhenshown::numWatching()
{
    return numLive;
}
