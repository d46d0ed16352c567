#include "widgets/focus/FocusWhenShown.h"

namespace
{
    class Watcher : private juce::Timer
    {
    public:
        Watcher (juce::Component& c, bool isNewWindow, juce::Component* firstInside = nullptr)
            : target (&c), first (firstInside), newWindow (isNewWindow)
        {
            timerCallback();

            if (! finished)
                startTimer (10);
        }

    private:
        bool hasFocus() const
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* peer = target->getPeer();

            if (first != nullptr)
                return peer != nullptr && peer->isFocused() && focused == first.getComponent();

            return peer != nullptr && peer->isFocused() && focused != nullptr
                && (focused == target.getComponent() || target->isParentOf (focused));
        }

        void timerCallback() override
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
                if (newWindow || ++steadyTicks > 10)
                    finish();

                return;
            }

            steadyTicks = 0;

            if (target->isShowing())
            {
                if (auto* peer = target->getPeer(); peer != nullptr && ! peer->isFocused())
                    peer->grabFocus();

                if (first != nullptr && first->isShowing())
                    first->grabKeyboardFocus();
                else
                    target->grabKeyboardFocus();
            }
        }

        void finish()
        {
            if (std::exchange (finished, true))
                return;

            stopTimer();
            juce::MessageManager::callAsync ([this] { delete this; });
        }

        juce::Component::SafePointer<juce::Component> target, first;
        const bool newWindow;
        int ticks = 0, steadyTicks = 0;
        bool finished = false;
    };
}

void focuswhenshown::start (juce::Component& window, juce::Component* first)
{
    new Watcher (window, true, first);   // deletes itself
}

void focuswhenshown::restore (juce::Component& component)
{
    new Watcher (component, false);
}
