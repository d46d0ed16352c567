#pragma once

/*  Whether a component is on the screen as the X server has it. A host hides its
    plug-in window by unmapping a window of its own around the editor's: the
    framework hears nothing of it, and the editor still counts as showing. Asks
    the server (a round trip): for occasional looks only. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace windowshown
{
    /** True when the component shows and the server shows its window: mapped, and
        every window around it too. */
    bool isOnScreen (juce::Component&);
}
