/*
 * Turns mouse and key input into changes of a value or of a morph amount. Drags and arrow keys
 * pick their target through chooseTarget, clamp the sum in moveTarget and store it with setValue
 * or setMorphAmount, which report through the subclass's hooks. A double-click stores the default
 * or zero directly. The last pointer position links one mouse event to the next, so a press must
 * set it before a drag is measured.
 */
#include "widgets/controls/MorphValueControl.h"

using namespace valuecontrols;

MorphValueControl::MorphValueControl (ZornaEditor& owner) : ZornaBaseObject (&owner)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    updateCursorForEnablement (*this, cursorFor (axis));
}

void MorphValueControl::setValue (double newValue, bool notify)
{
    // An exact comparison: a drag pushed on at the top clamps to 1.0 again and ends here, with no
    // callback or repaint. The range is kept by moveTarget, not here.
    if (newValue == value)
        return;

    value = newValue;

    if (notify)
        sendValueChanged (valueTarget);

    repaint();
}

void MorphValueControl::setMorphAmount (double newMorph, bool notify)
{
    if (newMorph == morph)
        return;

    morph = newMorph;

    if (notify)
        sendValueChanged (morphTarget);

    repaint();
}

void MorphValueControl::setValueAndMorph (double newValue, double newMorph)
{
    setValue (newValue, false);
    setMorphAmount (newMorph, false);
}

int MorphValueControl::chooseTarget (bool ctrlDown) const noexcept
{
    // With the morph shown, no Ctrl gives false != true and so the morph; Ctrl gives true != true
    // and so the value.
    return morphEnabled && (ctrlDown != morphShown) ? morphTarget : valueTarget;
}

void MorphValueControl::moveTarget (int target, double amount)
{
    if (target == morphTarget)
        setMorphAmount (juce::jlimit (-1.0, 1.0, morph + amount), true);
    else
        setValue (juce::jlimit (0.0, 1.0, value + amount), true);
}

int MorphValueControl::valueFromDrag (const juce::MouseEvent& e)
{
    const int target = chooseTarget (e.mods.isCtrlDown());
    // Relies on lastPosition still being the previous point: 10 pixels up add 10 x 0.004 = 0.04.
    moveTarget (target, dragAmount (e, lastPosition, axis, morphPerPixel));
    return target;
}

//==============================================================================
void MorphValueControl::mouseEnter (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    lastTarget = valueTarget;
    sendShow (valueTarget, true);
}

void MorphValueControl::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        sendShow (lastTarget, false);
}

void MorphValueControl::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    grabKeyboardFocus();

    if (isGestureButton (e.mods))
    {
        // Must precede valueFromDrag: measured from the idle (-1, -1), a press at y = 50 would
        // count as 51 pixels down.
        lastPosition = e.getPosition();
        allZones = e.mods.isRightButtonDown();
        lastTarget = valueFromDrag (e);     // no movement yet: only picks the target
        sendShow (lastTarget, true);
    }
}

void MorphValueControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isGestureButton (e.mods))
        return;

    // The target is chosen again at each step, so pressing Ctrl in mid-drag switches what the rest
    // of the drag edits.
    lastTarget = valueFromDrag (e);
    sendShow (lastTarget, true);
    lastPosition = e.getPosition();
    dragStepDone();
}

void MorphValueControl::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Cleared before the release goes out, so a listener that asks isAllZones then gets false.
    allZones = false;
    sendShow (lastTarget, false);
    lastPosition = { -1, -1 };
}

void MorphValueControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    grabKeyboardFocus();
    allZones = e.mods.isRightButtonDown();

    if (acceptsDoubleClick (e.mods))
    {
        const int target = chooseTarget (e.mods.isCtrlDown());

        if (target == morphTarget)
            setMorphAmount (0.0, true);
        else
            setValue (defaultValue, true);

        sendShow (target, true);
    }

    allZones = false;
}

bool MorphValueControl::keyStateChanged (bool isKeyGoingDown)
{
    if (! isEnabled() || ! isKeyGoingDown)
        return false;

    allZones = false;

    // Return is tested before the arrows, so it wins when both are held.
    if (isKeyDown (juce::KeyPress::returnKey))
    {
        postEditRequest();
        return true;
    }

    const int direction = polledDirection (axis);

    if (direction == 0)
        return false;

    const int target = chooseTarget (juce::ModifierKeys::currentModifiers.isCtrlDown());
    moveTarget (target, keyStepFor (direction));
    sendShow (target, true);
    return true;
}

//==============================================================================
void MorphValueControl::enablementChanged()
{
    updateCursorForEnablement (*this, cursorFor (axis));
    applyEnablementLook();
}

void MorphValueControl::focusGained (FocusChangeType)   { repaint(); }
void MorphValueControl::focusLost (FocusChangeType)     { repaint(); }
