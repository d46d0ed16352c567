#pragma once

// A window manager (Debian's openbox) on the test's virtual display, for the
// tests that open hosted plug-ins' editors: many plug-ins' editors expect one.

#include <juce_core/juce_core.h>

class WindowManager
{
public:
    /** Starts openbox and waits until it manages the display. */
    WindowManager();
    ~WindowManager();

    /** False when openbox is not installed or did not take the display. */
    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess process;
    bool running = false;
};
