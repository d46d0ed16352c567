#pragma once

// Whether a test can put real windows on the desktop. Needs an X display (the
// suite runs under xvfb-run -a); on a bare X server without a window manager the
// window-manager atoms JUCE sets on every new window do not exist yet, so they are
// made here first, on a connection kept open for the process's life (an X server
// with no clients left forgets its atoms).

namespace desktopdisplay
{
    /** True when windows can be opened; false (and nothing opened) without a display. */
    bool canOpenWindows();
}
