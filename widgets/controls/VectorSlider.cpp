/*
 * Turns horizontal drags, arrow keys and double-clicks into a value, and draws it as a bar with an
 * optional caption beneath. User edits end in setValue with notification on, which drops unchanged
 * values, tells the listeners and repaints. The all-zones flag is set before a mouse edit and
 * travels with its callbacks. Each drag step is measured from lastPosition, which moves on only
 * after the step is applied.
 */
#include "widgets/controls/VectorSlider.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace valuecontrols;

VectorSlider::VectorSlider (ZornaEditor& owner, const juce::String& labelText)
    : ZornaBaseObject (&owner)
{
    if (labelText.isNotEmpty())
    {
        label = std::make_unique<VectorTextLabel> (owner, labelText, juce::Justification::centred);
        // Clicks on the caption fall through to the slider, so a drag can start there too.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    setOpaque (false);
    setWantsKeyboardFocus (true);
    updateCursorForEnablement (*this, cursorFor (axis));
    repaint();
}

VectorSlider::~VectorSlider()
{
    // Destroys the caption, a child component, while the slider itself is still whole.
    label.reset();
}

void VectorSlider::setValue (double newValue, bool notify)
{
    if (newValue == value)
        return;

    // Stored before the callback, so a listener that calls getValue reads the new value.
    value = newValue;

    if (notify)
        listeners.call (&Listener::vectorSliderValueChanged, this, allZones);

    repaint();
}

void VectorSlider::addListener (Listener* l)      { listeners.add (l); }
void VectorSlider::removeListener (Listener* l)   { listeners.remove (l); }

void VectorSlider::sendShow (bool held)
{
    listeners.call (&Listener::vectorSliderShowValue, this, held);
}

//==============================================================================
void VectorSlider::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        sendShow (true);
}

void VectorSlider::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        sendShow (false);
}

void VectorSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Any button takes the focus, but only left or right starts a gesture.
    grabKeyboardFocus();

    if (isGestureButton (e.mods))
    {
        lastPosition = e.getPosition();
        allZones = e.mods.isRightButtonDown();
        sendShow (true);
    }
}

void VectorSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isGestureButton (e.mods))
        return;

    valueFromDrag (e);
    sendShow (true);
    lastPosition = e.getPosition();
}

void VectorSlider::valueFromDrag (const juce::MouseEvent& e)
{
    const double amount = dragAmount (e, lastPosition, axis, sliderPerPixel);
    // From 0.9, 50 pixels right add 0.3 and stop at 1.0. The excess is not remembered, so turning
    // back lowers the value at once.
    setValue (juce::jlimit (0.0, 1.0, value + amount), true);
}

void VectorSlider::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Sent while the flag still stands, so a listener asking isAllZones on release learns which
    // kind of gesture ended.
    sendShow (false);
    lastPosition = { -1, -1 };
    allZones = false;
}

void VectorSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    grabKeyboardFocus();
    // Set before setValue, which hands the flag to the listeners, and cleared again at the end
    // because the edit is complete.
    allZones = e.mods.isRightButtonDown();

    if (isGestureButton (e.mods))
    {
        setValue (defaultValue, true);
        sendShow (true);
    }

    allZones = false;
}

bool VectorSlider::keyStateChanged (bool isKeyGoingDown)
{
    if (! isEnabled() || ! isKeyGoingDown)
        return false;

    if (isKeyDown (juce::KeyPress::returnKey))
    {
        listeners.callAsync (&Listener::vectorSliderEditRequested, this);
        return true;
    }

    const int direction = polledDirection (axis);

    // Returning false leaves the key unused, so other components may handle it.
    if (direction == 0)
        return false;

    setValue (keyStepped (value, direction), true);
    sendShow (true);
    return true;
}

//==============================================================================
void VectorSlider::enablementChanged()
{
    updateCursorForEnablement (*this, cursorFor (axis));
    repaint();
}

void VectorSlider::focusGained (FocusChangeType)  { repaint(); }
void VectorSlider::focusLost (FocusChangeType)    { repaint(); }

void VectorSlider::resized()
{
    if (label == nullptr)
        return;

    const int h = getHeight();
    // Integer division rounds the caption down: at h = 30 it gets 21 pixels from y = 9, below a
    // bar of 7.5.
    const int m = juce::jmin (h, (h / 4) * 3);
    label->setBounds (0, h - m, getWidth(), m);
}

float VectorSlider::getBarHeight() const noexcept
{
    const float h = (float) getHeight();
    return label != nullptr ? 0.25f * h : h;
}

void VectorSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = getBarHeight();
    // Multiplied into the theme colours' own alpha, so translucent colours keep their proportion
    // when disabled.
    const float alpha = isEnabled() ? 1.0f : 0.6f;

    g.setColour (findColour (themecolours::sliderSmallBackground).withMultipliedAlpha (alpha));
    g.fillRect (0.0f, 0.0f, w, t);

    // The vertical inset comes from the whole height even under a caption. A bar
    // too thin for any inset (1.5 pixels or less) shows no foreground at all.
    const float a = (float) juce::jmax (2, juce::roundToInt (0.05f * w));
    float b = (float) juce::jmax (1, juce::roundToInt (0.15f * h));

    // Halves the inset until more than 1.5 pixels of bar remain. With a caption and h = 40 the bar
    // is 10 and the inset 6, which leaves nothing; 3 leaves 4. The second condition guarantees an
    // end, since a thinner bar could never pass.
    while (t - 2.0f * b <= 1.5f && t > 1.5f)
        b *= 0.5f;

    if (t > 1.5f)
    {
        g.setColour (findColour (themecolours::sliderSmallForeground).withMultipliedAlpha (alpha));
        // The value scales the width inside the insets: at w = 200 the inset is 10, so 0.5 fills
        // 90 of 180 pixels. The lower limit of 0 stops a very narrow slider from producing a
        // negative width.
        g.fillRoundedRectangle (a, b, juce::jmax (0.0f, w - 2.0f * a) * (float) value,
                                juce::jmax (0.0f, t - 2.0f * b), 4.0f);
    }

    if (hasKeyboardFocus (true))
        drawFocusCorners (g, getWidth(), getHeight());
}
