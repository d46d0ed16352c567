// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/FocusWhenShown.h"

namespace
{
    int numLive = 0;

    /** Whether the X server's keyboard focus is on the window or a window inside it.
        The search goes down from the window, which lives as long as its peer, never
        up from the focused window, which may be the frame of a dialog the window
        manager has just destroyed. */
    bool xFocusIsInside (juce::ComponentPeer& peer)
    {
        const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr || window == 0)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        ::Window focus = 0;
        int revert = 0;
        auto* x11 = juce::X11Symbols::getInstance();
        x11->xGetInputFocus (display, &focus, &revert);

        if (focus == None || focus == PointerRoot)
            return false;

        // The peer's own window and the few it holds (a key proxy, an embedded
        // plug-in's window), a few levels deep.
        juce::Array<::Window> level { window };

        for (int depth = 0; depth < 4 && ! level.isEmpty(); ++depth)
        {
            juce::Array<::Window> next;

            for (auto w : level)
            {
                if (w == focus)
                    return true;

                ::Window root = 0, parent = 0;
                ::Window* children = nullptr;
                unsigned int count = 0;

                if (x11->xQueryTree (display, w, &root, &parent, &children, &count) != 0 && children != nullptr)
                    next.addArray (children, (int) count);

                if (children != nullptr)
                    x11->xFree (children);
            }

            level = std::move (next);
        }

        return false;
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

        /*  The framework's record of the focus (kept from the window system's focus
            events) and the X server's own: on a loaded machine the framework may
            still hold a focus that the server has already given elsewhere.
        */
        static bool windowHasFocus (juce::ComponentPeer& peer)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr && focused->getPeer() == &peer && xFocusIsInside (peer);
        }

        bool hasFocus() const
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* peer = target->getPeer();

            if (peer == nullptr || focused == nullptr || ! windowHasFocus (*peer))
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

            if (hasFocus())
            {
                // A new window is done once it has it; a window behind a closed dialog
                // keeps it for a while before the window manager's turn is surely over.
                return (newWindow || ++steadyTicks > 10) && finish();
            }

            steadyTicks = 0;

            if (target->isShowing())
            {
                if (auto* peer = target->getPeer(); peer != nullptr && ! windowHasFocus (*peer))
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
        int ticks = 0, steadyTicks = 0;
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
