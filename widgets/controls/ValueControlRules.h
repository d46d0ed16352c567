#pragma once

/*  What the value-control family (slider, wheel, morph knob, slope editor) shares:
    the drag and key step sizes, the drag axis, the polled arrow keys and the mouse
    buttons that start a gesture. Message thread only.

    The controls poll the keyboard (which keys are held now) rather than reading
    the key that changed; the poll goes through one replaceable query so that tests
    can hold keys without a keyboard.
*/

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace valuecontrols
{
    enum class Axis { horizontal, vertical };

    /** Value change per pixel of drag, by control; Shift gives the fine step for all. */
    constexpr double sliderPerPixel = 0.006;
    constexpr double wheelPerPixel  = 0.004;
    constexpr double morphPerPixel  = 0.004;
    constexpr double finePerPixel   = 0.0008;

    /** Value change per arrow-key step, and with Shift. */
    constexpr double keyStep     = 0.008;
    constexpr double fineKeyStep = 0.0016;

    /** Pixels moved since the last position along the axis, positive for a raise
        (right on a horizontal control, up on a vertical one). */
    int dragMovement (juce::Point<int> position, juce::Point<int> last, Axis);

    /** The drag's value change: movement times the per-pixel step, or the fine step
        when the event has Shift held. */
    double dragAmount (const juce::MouseEvent&, juce::Point<int> last, Axis, double perPixel);

    /** True when the event has the left or the right button down: only those
        buttons start a gesture. */
    bool isGestureButton (const juce::ModifierKeys&);

    /** Whether a key is held now, through the query below. */
    bool isKeyDown (int keyCode);

    /** Replaces the key query (an empty function restores the keyboard's own). */
    void setKeyQuery (std::function<bool (int keyCode)>);

    /** +1 for Right (horizontal) or Up (vertical), -1 for Left or Down, in that order;
        0 when no arrow of the axis is held. */
    int polledDirection (Axis);

    /** A key step in the direction, fine when Shift is held now. */
    double keyStepFor (int direction);

    /** The value one key step on in the direction, kept inside 0..1. */
    double keyStepped (double value, int direction);

    /** The resize cursor along the axis. */
    juce::MouseCursor::StandardCursorType cursorFor (Axis);
}
