#pragma once

// Drives the tests' drag source, another X client as a file manager is, over a
// window of ours while this process's message loop answers it.

#include <catch2/catch.hpp>
#include <juce_gui_basics/juce_gui_basics.h>

namespace xdnddrag
{
    /** The source drags the files onto the window at a point on the screen and ends
        with a drop ("drop") or by leaving ("leave"); returns what it reports. While
        it lives it is in running, when given. */
    inline juce::String fromOtherClient (juce::ComponentPeer& window, juce::Point<int> onScreen, const char* ending,
                                         const juce::StringArray& files, juce::ChildProcess** running = nullptr)
    {
        const auto windowId = juce::String ((juce::pointer_sized_uint) window.getNativeHandle());
        juce::StringArray args { ZORNA_TEST_XDND_SOURCE, windowId, juce::String (onScreen.x), juce::String (onScreen.y), ending };
        args.addArray (files);
        juce::ChildProcess source;
        REQUIRE (source.start (args));

        if (running != nullptr)
            *running = &source;

        // The window answers the source from this message loop.
        while (source.isRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (running != nullptr)
            *running = nullptr;

        const auto output = source.readAllProcessOutput();
        INFO (output);
        CHECK (source.getExitCode() == 0);
        return output.trim();
    }
}
