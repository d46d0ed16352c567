#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DesktopDisplay.h"

#include <cstdlib>

namespace desktopdisplay
{
    bool canOpenWindows()
    {
        const char* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return false;

        static ::Display* keepAlive = [name]() -> ::Display*
        {
            // The framework binds its Xlib functions when its window system starts,
            // which must come after the atoms are made: until then they are stubs
            // that open no display. Binding them again later changes nothing.
            auto* x = juce::X11Symbols::getInstance();

            if (! x->loadAllSymbols())
                return nullptr;

            auto* display = x->xOpenDisplay (name);

            if (display != nullptr)
                for (auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                    "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                    "_NET_WM_STATE_HIDDEN" })
                    x->xInternAtom (display, atom, False);

            return display;
        }();

        if (keepAlive == nullptr)
            return false;

        // JUCE reads the atoms once, when it first connects: that must come after.
        auto* windowSystem = juce::XWindowSystem::getInstance();
        return windowSystem != nullptr && windowSystem->getDisplay() != nullptr
                && windowSystem->getAtoms().protocols != None;
    }
}
