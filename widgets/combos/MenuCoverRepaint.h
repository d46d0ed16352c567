#pragma once

/*  What a closed pop-up menu covered is drawn again. A menu is a window of its own
    above the editor; when it goes, the windows beneath are not always told that
    the area it covered must be drawn again (the choice made in it changes what is
    under it), and the menu's picture stayed on the screen until something there
    repainted. Every menu window of our look-and-feel is watched: once it has left
    the screen, every window of ours it overlapped repaints the area it covered.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace menucoverrepaint
{
    /** Watches a menu window (from the look-and-feel's preparePopupMenuWindow): the
        area it last covered is repainted in the windows beneath once it is deleted. */
    void repaintBeneathWhenGone (juce::Component& menuWindow);

    /** Repaints a screen area in every window on the desktop that it overlaps. */
    void repaintScreenArea (juce::Rectangle<int> screenArea);
}
