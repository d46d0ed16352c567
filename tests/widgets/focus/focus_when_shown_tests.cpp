// The focus watches of new and closed dialogs end with the message loop: a plug-in
// unloaded while one runs leaves nothing behind (no timer, no memory).

#include "support/ChildProcessCase.h"
#include "widgets/focus/FocusWhenShown.h"

#include <catch2/catch.hpp>

TEST_CASE ("Focus watches still running when the framework shuts down end with it", "[widgets][focus][lifecycle]")
{
    // The framework is shut down and started again: only in a child of its own.
    if (childcase::ranInChild())
        return;

    // Never shown, so neither watch can end by itself before the shutdown: one
    // has just given up (the component is no dialog), one waits for the focus.
    juce::Component component;
    focuswhenshown::start (component);
    focuswhenshown::restore (component);
    REQUIRE (focuswhenshown::numWatching() > 0);

    juce::shutdownJuce_GUI();
    const int left = focuswhenshown::numWatching();
    juce::initialiseJuce_GUI();
    CHECK (left == 0);
}
