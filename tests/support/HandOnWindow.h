#pragma once

// A user's hand on the window around a component, as the X server shows a drag of
// that window's edge: a window manager (here a connection of this object's own)
// holds the pointer grabbed, and the left button is down with the pointer over the
// window; the window itself hears nothing of it. Given through the server's test
// extension, let go when the object goes.

#include <juce_gui_basics/juce_gui_basics.h>

struct _XDisplay;

namespace guitest
{
    class HandOnWindow
    {
    public:
        /** The component must be on the screen. */
        explicit HandOnWindow (juce::Component& shown);
        ~HandOnWindow();

        bool isHeld() const noexcept  { return held; }

    private:
        _XDisplay* display = nullptr;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (HandOnWindow)
    };
}
