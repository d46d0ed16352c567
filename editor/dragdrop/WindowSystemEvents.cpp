#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/dragdrop/WindowSystemEvents.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace windowsystemevents
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        ::Display* frameworkDisplay()
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        }
    }

    bool areEventsQueued()
    {
        auto* display = frameworkDisplay();

        if (display == nullptr)
            return false;

        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x11 = juce::X11Symbols::getInstance();

        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return false;

        // Only a drag source's messages and the selection answers of a drop are
        // waited for by another client; other events (focus, say) keep their
        // usual turn, as the rest of the framework expects. A drop's files come
        // as a property the source writes on our window before it answers, so
        // the answer waits behind that property's change.
        XEvent next;
        x11->xPeekEvent (display, &next);
        return next.type == ClientMessage || next.type == SelectionNotify || next.type == SelectionRequest
            || next.type == PropertyNotify;
    }

    namespace
    {
        /** Once however often it is asked for before it runs: from a message, as
            the framework's callback runs when the socket is readable (a drop
            handled there may close windows, this one's too). */
        template <bool (*stillQueued)()>
        void handleQueuedEventsSoon()
        {
            static bool posted = false;

            if (std::exchange (posted, true))
                return;

            juce::MessageManager::callAsync ([]
            {
                posted = false;

                if (auto* display = frameworkDisplay(); display != nullptr && stillQueued())
                    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
            });
        }

        bool anyEventsQueued()
        {
            auto* display = frameworkDisplay();

            if (display == nullptr)
                return false;

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
        }
    }

    void dispatchQueuedEventsSoon()
    {
        handleQueuedEventsSoon<areEventsQueued>();
    }

    void dispatchAnyQueuedEventsSoon()
    {
        if (anyEventsQueued())
            handleQueuedEventsSoon<anyEventsQueued>();
    }
   #else
    bool areEventsQueued() { return false; }
    void dispatchQueuedEventsSoon() {}
    void dispatchAnyQueuedEventsSoon() {}
   #endif
}
