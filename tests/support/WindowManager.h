#pragma once

// A window manager (Debian's openbox) on the test's virtual display, for the
// tests that open hosted plug-ins' editors: many plug-ins' editors expect one.

#include <juce_core/juce_core.h>

#include <memory>

class WindowManager
{
public:
    /** Starts openbox and waits until it manages the display, for as long as a
        loaded machine takes; starts it again should it end before that. */
    WindowManager();
    ~WindowManager();

    /** False when openbox is not installed or did not take the display. */
    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess process;
    std::unique_ptr<juce::TemporaryFile> output;
    bool running = false;
};
