#pragma once

// What the X server itself says of a window, asked over a connection of its own
// (Xlib's names clash with the framework's, so they stay in the .cpp).
namespace xwindowstate
{
    /** True once the server shows the window (mapped, with its parents). */
    bool isViewable (unsigned long windowId);
}
