// The framework's own X connection keeps its errors to itself, and only those:
// a host's handler, installed before, still gets every error of the host's own
// connections, and is the current handler again once the framework's connection
// has closed.

// Catch first: Xlib's macros (Always, None) would rename its names.
#include <catch2/catch.hpp>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ChildProcessCase.h"

namespace
{
    namespace chaining
    {
        ::Display* hostDisplay = nullptr;
        int hostErrors = 0, otherErrors = 0;

        // As a host's handler: it knows its own connection and counts what else reaches it.
        int hostHandler (::Display* display, XErrorEvent*)
        {
            ++(display == hostDisplay ? hostErrors : otherErrors);
            return 0;
        }

        /** A window that no longer exists: any request about it is an error. */
        ::Window goneWindow (::Display* display)
        {
            const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow (display, window);
            XSync (display, False);
            return window;
        }

        void askAbout (::Display* display, ::Window window)
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);
            XSync (display, False);
        }
    }
}

TEST_CASE ("The framework's X connection keeps its errors while every other connection's reach the host's handler", "[platform][x11]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: nothing to check");
        return;
    }

    // Handlers are the process's: a child of its own, which ends the framework's GUI.
    if (childcase::ranInChild())
        return;

    using namespace chaining;

    // The host first, as a host loads a plug-in after it has set itself up.
    REQUIRE (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr);
    hostDisplay = XOpenDisplay (nullptr);
    REQUIRE (hostDisplay != nullptr);
    const auto beforeHost = XSetErrorHandler (hostHandler);
    const auto gone = goneWindow (hostDisplay);

    auto* framework = juce::XWindowSystem::getInstance()->getDisplay();
    REQUIRE (framework != nullptr);

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        askAbout (framework, gone);
    }

    CHECK (otherErrors == 0);
    CHECK (hostErrors == 0);

    askAbout (hostDisplay, gone);
    CHECK (hostErrors == 1);
    CHECK (otherErrors == 0);

    // The framework's connection closes with its window system.
    juce::DeletedAtShutdown::deleteAll();
    REQUIRE (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr);
    CHECK (XSetErrorHandler (beforeHost) == hostHandler);

    XCloseDisplay (hostDisplay);
    hostDisplay = nullptr;
}
