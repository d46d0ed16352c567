#include "widgets/focus/FocusWhenShown.h"

namespace
{
    int numLive = 0;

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

        /*  The framework's own record of the focus, which it keeps from the window
            system's focus events. Asking the X server instead walks the window tree
            up from the focused window, and that may be the frame of a dialog the
            window manager has just destroyed.
        */
        static bool windowHasFocus (juce::ComponentPeer& peer)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr && focused->getPeer() == &peer;
        }

        bool hasFocus() const
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (first != nullptr)
                return focused != nullptr && focused == first.getComponent();

            return focused != nullptr && (focused == target.getComponent() || target->isParentOf (focused));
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
