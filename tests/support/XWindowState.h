#pragma once

// What the X server itself says of a window, asked over a connection of its own
// (Xlib's names clash with the framework's, so they stay in the .cpp).

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace xwindowstate
{
    /** True once the server shows the window (mapped, with its parents). */
    bool isViewable (unsigned long windowId);

    /** The windows the server shows directly on the root window: managed windows'
        frames and unmanaged ones such as menus. */
    std::vector<unsigned long> viewableTopLevels();

    /** The window on the root window that holds the keyboard focus; 0 for none. */
    unsigned long focusedTopLevel();

    /** The window that has the keyboard focus itself (a window manager's frame,
        or a client's window inside it); 0 for none. */
    unsigned long focusWindow();

    /** Gives the keyboard focus to the window, as a window manager does: from a
        client of the server's own, not through the window's owner. */
    void giveFocus (unsigned long windowId);

    /** Where the window that has the keyboard focus has its top left on the screen. */
    std::optional<juce::Point<int>> focusWindowOrigin();

    /** Where a window has its top left on the screen, as the server places it now
        (a window manager may have moved it since its owner last heard). */
    std::optional<juce::Point<int>> windowOrigin (unsigned long windowId);

    /** The area a window covers on the screen (its border included), as the server
        places it now; nothing when the window has gone. */
    std::optional<juce::Rectangle<int>> windowBounds (unsigned long windowId);

    /** The pixels the screen shows in an area (screen coordinates), as the server
        holds them: what the windows really drew, not what they would paint now.
        A null image when the area cannot be read. */
    juce::Image captureScreen (juce::Rectangle<int> area);

    /** Hears from the server, over a connection of its own, when a window loses
        the keyboard focus and when it is unmapped, in the order the server sent
        them. The window must exist when the listening starts. */
    class FocusAndUnmap
    {
    public:
        explicit FocusAndUnmap (unsigned long windowId);
        ~FocusAndUnmap();

        /** "focus out" and "unmapped" as heard so far, in order. A focus that moves
            between the window's own parts or follows the pointer is left out. */
        juce::StringArray heard();

    private:
        struct Listener;
        std::unique_ptr<Listener> listener;
        juce::StringArray events;
    };
}
