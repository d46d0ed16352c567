#pragma once

// What the X server itself says of a window, asked over a connection of its own
// (Xlib's names clash with the framework's, so they stay in the .cpp).

#include <juce_graphics/juce_graphics.h>

namespace xwindowstate
{
    /** True once the server shows the window (mapped, with its parents). */
    bool isViewable (unsigned long windowId);

    /** The pixels the screen shows in an area (screen coordinates), as the server
        holds them: what the windows really drew, not what they would paint now.
        A null image when the area cannot be read. */
    juce::Image captureScreen (juce::Rectangle<int> area);
}
