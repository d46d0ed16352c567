#include "widgets/focus/FocusWhenShown.h"

namespace
{
    class Watcher : private juce::Timer
    {
    public:
        explicit Watcher (juce::Component& w) : window (&w)
        {
            startTimer (10);
        }

    private:
        void timerCallback() override
        {
            // A few hundred ticks at most: a window that never shows is left alone.
            if (window == nullptr || ! window->isCurrentlyModal (false) || ++ticks > 300)
                return finish();

            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* peer = window->getPeer();

            if (peer != nullptr && peer->isFocused() && focused != nullptr && window->isParentOf (focused))
                return finish();

            if (window->isShowing())
                window->grabKeyboardFocus();
        }

        void finish()
        {
            stopTimer();
            delete this;
        }

        juce::Component::SafePointer<juce::Component> window;
        int ticks = 0;
    };
}

void focuswhenshown::start (juce::Component& window)
{
    new Watcher (window);   // deletes itself
}
