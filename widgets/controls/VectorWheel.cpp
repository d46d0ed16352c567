/*
 * Draws and edits a vertical wheel whose value is changed by drag, double-click and arrow keys.
 * Each of these works out a new value and hands it to setValue, which drops unchanged values,
 * tells the listeners and repaints. Next to the value, sendDragState tells listeners when the
 * wheel is being touched. The mouse handlers share lastPosition and mouseHeld, and mouseHeld also
 * keeps the keys out while a drag is under way.
 */
#include "widgets/controls/VectorWheel.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace valuecontrols;

VectorWheel::VectorWheel (ZornaEditor& owner) : ZornaBaseObject (&owner)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    // enablementChanged is called only on a change, so the first cursor and opacity are set here.
    applyEnablement();
}

VectorWheel::~VectorWheel() = default;

void VectorWheel::setValue (double newValue, bool notify)
{
    // Stops a listener that sets the same value back from starting another round of calls.
    if (newValue == value)
        return;

    // Stored before the listeners are called, so that getValue already gives the new value to
    // them.
    value = newValue;

    if (notify)
        listeners.call (&Listener::vectorWheelValueChanged, this);

    repaint();
}

void VectorWheel::addListener (Listener* l)      { listeners.add (l); }
void VectorWheel::removeListener (Listener* l)   { listeners.remove (l); }

void VectorWheel::sendDragState (bool active)
{
    listeners.call (&Listener::vectorWheelDragStateChanged, this, active);
}

//==============================================================================
void VectorWheel::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        sendDragState (true);
}

void VectorWheel::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        sendDragState (false);
}

void VectorWheel::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    grabKeyboardFocus();

    if (isGestureButton (e.mods))
    {
        lastPosition = e.getPosition();
        // From here until the button is let go keyStateChanged does nothing; otherwise any key
        // event during a drag of a spring-back wheel would throw it to its default.
        mouseHeld = true;
        sendDragState (true);
    }
}

void VectorWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isGestureButton (e.mods))
        return;

    valueFromDrag (e);
    sendDragState (true);
    // Moved on only after valueFromDrag has used the old position, so each event adds just the
    // movement since the one before.
    lastPosition = e.getPosition();
}

void VectorWheel::valueFromDrag (const juce::MouseEvent& e)
{
    const double amount = dragAmount (e, lastPosition, axis, wheelPerPixel);
    // setValue does not clamp, so the range is kept here: 0.9 plus 0.2 gives 1.0. The excess is
    // not remembered.
    setValue (juce::jlimit (0.0, 1.0, value + amount), true);
}

void VectorWheel::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // The return to the default is sent while the drag still counts as active; the end of the drag
    // follows it.
    if (springBack)
        setValue (defaultValue, true);

    sendDragState (false);
    lastPosition = { -1, -1 };
    mouseHeld = false;
}

void VectorWheel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || springBack)
        return;

    setValue (defaultValue, true);
    sendDragState (true);
}

// Polls which keys are down instead of using the argument, so any key event while an arrow is held
// makes another step. With no arrow down it returns false and the event goes on to the parent
// component.
bool VectorWheel::keyStateChanged (bool)
{
    // Key releases count too: letting go of the arrow springs the pitch wheel back.
    if (! isEnabled() || mouseHeld)
        return false;

    if (isKeyDown (juce::KeyPress::returnKey))
        return true;

    const int direction = polledDirection (axis);

    if (direction == 0)
    {
        if (springBack)
            setValue (defaultValue, true);

        return false;
    }

    setValue (keyStepped (value, direction), true);
    sendDragState (true);
    return true;
}

//==============================================================================
void VectorWheel::applyEnablement()
{
    updateCursorForEnablement (*this, cursorFor (axis));
    setAlpha (isEnabled() ? 1.0f : 0.6f);
    repaint();
}

void VectorWheel::enablementChanged()                { applyEnablement(); }
void VectorWheel::focusGained (FocusChangeType)      { repaint(); }
void VectorWheel::focusLost (FocusChangeType)        { repaint(); }

void VectorWheel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto top = findColour (themecolours::wheelTop);
    const auto bottom = findColour (themecolours::wheelBottom);

    g.setGradientFill ({ top, 0.0f, 0.0f, bottom, 0.0f, h, false });
    g.fillRect (0.0f, 0.0f, w, h);

    // The band and the handle line sit where a turning cylinder would show them:
    // tallest in the middle, thin at the ends.
    const double u = 1.0 - value;
    // 0 at both ends of the travel and 1 in the middle; it makes the band taller and the handle
    // line thicker there.
    const float s = (float) std::sin (juce::MathConstants<double>::pi * u);
    const float a = (float) juce::roundToInt (0.04f * h);
    const float b = (float) juce::roundToInt (0.9f * h);
    const float c = (float) juce::roundToInt (0.015f * h);
    const float d = (float) juce::roundToInt (0.075f * h);
    const float e = (float) juce::roundToInt (0.175f * h);

    // Value 1 is at the top. With h = 200 and value 0.5: y = 8 + 180 * 0.5 = 98, r = (35 + 15) / 2
    // = 25, so the band runs from 73 to 123 and the line is 6 thick. At value 1, y = 8, r = 7.5
    // and the line is 3 thick.
    const float y = a + b * (float) u;
    const float r = (e * s + d) / 2.0f;
    const float bandTop = juce::jlimit (0.0f, h, y - r);
    const float bandBottom = juce::jlimit (0.0f, h, y + r);

    // The background's two colours swapped, at about half opacity, so the band stands out while
    // the background shows through.
    g.setGradientFill ({ bottom.withAlpha ((juce::uint8) 127), 0.0f, bandTop,
                         top.withAlpha ((juce::uint8) 127), 0.0f, bandBottom, false });
    g.fillRect (0.0f, bandTop, w, bandBottom - bandTop);

    g.setColour (findColour (themecolours::wheelHandle));
    g.drawLine (0.0f, y, w, y, c * (1.0f + s));

    g.setColour (findColour (themecolours::wheelOutline));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    if (hasKeyboardFocus (true))
        drawFocusCorners (g, getWidth(), getHeight());
}
