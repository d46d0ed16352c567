// An X display name that answers nobody: it counts the clients that try to connect
// and closes each connection at once, so Xlib's XOpenDisplay fails as it does with
// a server that went away. A test points DISPLAY at it to see whether anything
// opened the display.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace guitest
{
    class CountingDisplay
    {
    public:
        /** Listens on a free display number (the abstract socket Xlib tries first). */
        CountingDisplay();
        ~CountingDisplay();

        bool isListening() const noexcept              { return listener >= 0; }
        /** ":N", for DISPLAY. */
        const juce::String& getName() const noexcept   { return name; }
        int getNumConnections() const noexcept         { return connections.load(); }

    private:
        void run();

        int listener = -1;
        int wakeUp[2] { -1, -1 };
        juce::String name;
        std::atomic<int> connections { 0 };
        std::thread thread;
    };
}
